#pragma once

#include <QString>

#include <optional>

namespace talvo {

// The X display Talvo's windows, hotkey and pasting need, when it cannot be reached: the
// value of DISPLAY, empty when DISPLAY is unset. None when it can be reached, or when Qt
// is told to use a platform other than X11 (QT_QPA_PLATFORM), which is then Qt's to check.
std::optional<QString> unreachableX11Display();

}  // namespace talvo
