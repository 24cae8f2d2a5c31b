#pragma once

#include <QString>

namespace talvo {

// Engines given a vocabulary list as a hint sometimes return the list itself when they
// heard nothing. True when text is such an echo: the vocabulary, compared without case,
// contains the whole text (without surrounding blanks and punctuation) and that text has
// at least 15 characters, so that a short real answer made of listed words still counts.
bool isVocabularyEcho(const QString& text, const QString& vocabulary);

// The shortest text, in characters, that counts as an echo.
inline constexpr qsizetype kMinEchoLength = 15;

}  // namespace talvo
