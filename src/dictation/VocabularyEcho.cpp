#include "dictation/VocabularyEcho.h"

#include "base/UserPerceivedLength.h"

#include <QChar>
#include <QStringView>

namespace talvo {
namespace {

bool isBlank(char32_t c) { return QChar::isSpace(c); }
bool isBlankOrPunct(char32_t c) { return QChar::isSpace(c) || QChar::isPunct(c); }

// Cuts characters matching drop from both ends, a code point at a time, so that
// punctuation outside the basic plane is recognised too.
template <typename Pred>
QString trimmedBy(const QString& s, Pred drop) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        const bool pair = begin + 1 < end && s[begin].isHighSurrogate() && s[begin + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(s[begin], s[begin + 1]) : s[begin].unicode();
        if (!drop(c)) break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = end - 2 >= begin && s[end - 1].isLowSurrogate() && s[end - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(s[end - 2], s[end - 1]) : s[end - 1].unicode();
        if (!drop(c)) break;
        end -= pair ? 2 : 1;
    }
    return s.mid(begin, end - begin);
}

}  // namespace

bool isVocabularyEcho(const QString& text, const QString& vocabulary) {
    const QString v = trimmedBy(vocabulary.toLower(), isBlank);
    if (v.isEmpty()) return false;
    const QString s = trimmedBy(text.toLower(), isBlankOrPunct);
    return userPerceivedLength(s) >= kMinEchoLength && v.contains(s);
}

}  // namespace talvo
