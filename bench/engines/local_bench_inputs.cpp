// Writes what bench/local_transcription.sh runs whisper-cli on into DIR: the generated
// models (tests/support/TinyWhisperModel.h) of the tiny shape and of large-v3-turbo's,
// five seconds of a tone and a tenth of a second of it, as recordings are written. Prints
// the thread count talvo gives whisper-cli.
#include "TinyWhisperModel.h"
#include "audio/Wav.h"
#include "engines/WhisperThreads.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <variant>

using namespace talvo;

namespace {

bool writeTone(const QString& path, int samples) {
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::int16_t>(8000.0 * std::sin(i * 0.17));
        pcm.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    const WavResult wav = makeWav(pcm);
    const auto* bytes = std::get_if<QByteArray>(&wav);
    QFile file(path);
    return bytes != nullptr && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: local_bench_inputs DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (test::writeTinyWhisperModel(dir + QStringLiteral("/ggml-tiny-shape.bin")) <= 0 ||
        test::writeWhisperModel(dir + QStringLiteral("/ggml-large-v3-turbo-shape.bin"), test::largeV3TurboShape()) <=
            0 ||
        !writeTone(dir + QStringLiteral("/5s.wav"), 5 * 16000) ||
        !writeTone(dir + QStringLiteral("/0.1s.wav"), 16000 / 10)) {
        std::fprintf(stderr, "local_bench_inputs: cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("%d\n", whisperThreadCount());
    return 0;
}
