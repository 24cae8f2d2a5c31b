#pragma once

#include <QString>

#include <functional>

class QMessageBox;

namespace talvo {

// Asks once whether Talvo may write its hotkey into the desktop's shortcut settings,
// naming exactly what will be written. Not modal: answered(true) for "Set up",
// answered(false) for "Not now" or closing the window. Returns the window (it deletes
// itself once answered).
QMessageBox* askDesktopShortcutConsent(const QString& change, const std::function<void(bool)>& answered);

}  // namespace talvo
