#pragma once

#include <QStringList>

namespace talvo {

// The hotkey modes' titles in the interface language of the moment, in the order of
// kHotkeyModeValues: for the tray submenu and the Settings window alike.
QStringList hotkeyModeTitles();

}  // namespace talvo
