#pragma once

#include <QString>

namespace talvo {

// The number of characters a reader sees (grapheme clusters), so that an emoji or an
// accented letter written as two code points counts once.
qsizetype userPerceivedLength(const QString& text);

}  // namespace talvo
