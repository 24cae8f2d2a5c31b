#pragma once

#include <QColor>
#include <QIcon>

namespace talvo {

// A mask image in one colour, with the margins a menu-bar item has around its image
// (an 18 × 16 image in a 22-point bar), so it sits in the tray like a native icon. Painted
// afresh for every size and pixel ratio asked for.
QIcon tintedIcon(const QIcon& mask, const QColor& color);

}  // namespace talvo
