#pragma once

class QLabel;

namespace talvo {

// Window layouts give one-line labels fixed widths, measured for a narrow system font.
// Where the desktop's font is wider, the label's text gets a little smaller rather than
// cut off, down to `minimumPixelSize`.
void shrinkTextToFit(QLabel& label, int minimumPixelSize = 10);

}  // namespace talvo
