#pragma once

class QWidget;

namespace talvo {

// A window with a title and a close button only (no resizing, no minimising).
void makeFixedTitledWindow(QWidget& window);

// Fixes the window's size to what its layout needs: `width` wide unless the content needs
// more, and as high as the content wants at that width (word-wrapped text included).
// Call again after texts change.
void fitFixedWindow(QWidget& window, int width);

// Centres the window on the screen, brings it to the front and gives it the keyboard.
void presentWindow(QWidget& window);

}  // namespace talvo
