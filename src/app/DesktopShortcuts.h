#pragma once

#include "platform/ShortcutService.h"

#include <QString>

#include <memory>

namespace talvo {

// The mechanism that binds the hotkey in this session's desktop, beside the X11 key
// monitor; none on an X11 session. program is what a desktop setting runs (`program
// --toggle`).
std::unique_ptr<ShortcutService> makeDesktopShortcuts(const QString& program);

}  // namespace talvo
