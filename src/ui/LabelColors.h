#pragma once

class QWidget;

namespace talvo {

// The text colours of less important labels: the window's text colour faded, so they
// suit light and dark themes alike.
void useSecondaryLabelColor(QWidget& label);
void useTertiaryLabelColor(QWidget& label);

}  // namespace talvo
