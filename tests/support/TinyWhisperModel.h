#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace talvo::test {

// The hyperparameters of a whisper.cpp ggml model, in the file header's order.
struct WhisperModelShape {
    std::int32_t vocab = 51865;    // multilingual, so -l nl and auto are accepted
    std::int32_t audioCtx = 1500;  // 30 s of audio, the window whisper.cpp always encodes
    std::int32_t audioState = 64;
    std::int32_t audioHead = 1;
    std::int32_t audioLayers = 1;
    std::int32_t textCtx = 448;
    std::int32_t textState = 64;
    std::int32_t textHead = 1;
    std::int32_t textLayers = 1;
    std::int32_t mels = 80;
    bool f16 = false;  // ftype 1: the matrices in half precision, as the published models
};

// The tiny shape: one encoder and one decoder layer, 64 wide, everything in F32.
WhisperModelShape tinyWhisperShape();

// large-v3-turbo's shape: 32 encoder layers and 4 decoder layers, 1280 wide, 128 mel
// bands, the 51866-token vocabulary, F16 matrices; the file is about 1.62 GB like the
// published one.
WhisperModelShape largeV3TurboShape();

// Writes a whisper.cpp ggml model of that shape whose output layer always says `text`
// once and then ends: every weight is zero except the token embeddings of `text`'s token
// and end-of-text and the decoder's final bias, so the first token (where end-of-text is
// not allowed) is `text` and the next one ends the segment. whisper-cli never falls back
// to sampling, and the encoder does its full work. The zeros are left as holes in the
// file, so even the large shape is written at once. `text` goes into the vocabulary as
// it is, bytes that are not UTF-8 included. Returns the file's size, 0 when it could not
// be written.
std::int64_t writeWhisperModel(const QString& path, const WhisperModelShape& shape, const QByteArray& text = "talvo");

// The tiny shape's model; whisper-cli runs it in well under a second.
std::int64_t writeTinyWhisperModel(const QString& path, const QByteArray& text = "talvo");

}  // namespace talvo::test
