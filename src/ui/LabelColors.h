#pragma once

class QWidget;

namespace talvo {

// The text colours of less important labels: the window's text colour faded, so they
// suit light and dark themes alike.
void useSecondaryLabelColor(QWidget& label);
void useTertiaryLabelColor(QWidget& label);
// Fine print that must still be read (a disclaimer): as faint as tertiary text where that
// keeps a contrast of 4.5:1 with the window's background, else only as faint as allows it.
void useFinePrintColor(QWidget& label);

}  // namespace talvo
