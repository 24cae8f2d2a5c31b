#pragma once

#include <QString>
#include <QStringList>

namespace talvo {

// A modal warning box in front of every other window, with the buttons in the order
// given and the first as the default; Escape and the close button choose the last.
// Returns 1000 + the index of the button chosen.
int runWarningAlert(const QString& message, const QString& informative, const QStringList& buttons);

}  // namespace talvo
