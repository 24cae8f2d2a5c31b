#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace talvo::test {

// Writes a whisper.cpp ggml model of a tiny shape (one encoder and one decoder layer, 64
// wide, the multilingual vocabulary) whose output layer always says `text` once and then
// ends: every weight is zero except the token embeddings of `text`'s token and
// end-of-text and the decoder's final bias, so the first token (where end-of-text is not
// allowed) is `text` and the next one ends the segment. whisper-cli runs it in well under
// a second and never falls back to sampling. `text` goes into the vocabulary as it is,
// bytes that are not UTF-8 included. Returns the file's size, 0 when it could not be
// written.
std::int64_t writeTinyWhisperModel(const QString& path, const QByteArray& text = "talvo");

}  // namespace talvo::test
