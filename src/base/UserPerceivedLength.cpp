#include "base/UserPerceivedLength.h"

#include <QTextBoundaryFinder>

namespace talvo {

qsizetype userPerceivedLength(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace talvo
