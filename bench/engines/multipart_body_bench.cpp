// Building the cloud request's form for ten minutes of audio, beside a plain copy of the
// same bytes: the form should cost little more than the one copy of the WAV it needs.
#include "config/Config.h"
#include "engines/MultipartBody.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace talvo;

namespace {

// 10 minutes of 16 kHz mono 16-bit audio behind a 44-byte header.
QByteArray tenMinutesOfWav() {
    QByteArray wav(44 + 600 * 32000, '\0');
    std::memcpy(wav.data(), "RIFF", 4);
    for (qsizetype i = 44; i < wav.size(); ++i) wav[i] = static_cast<char>(i * 31);
    return wav;
}

void BM_TranscriptionFormBody(benchmark::State& state) {
    const QByteArray wav = tenMinutesOfWav();
    Config cfg;
    cfg.vocabulary = QStringLiteral("Talvo, Kubernetes, PostgreSQL");
    const QString boundary = newMultipartBoundary();
    for (auto _ : state) {
        QByteArray body = transcriptionFormBody(wav, cfg, boundary);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * wav.size());
}
BENCHMARK(BM_TranscriptionFormBody)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfTheWav(benchmark::State& state) {
    const QByteArray wav = tenMinutesOfWav();
    for (auto _ : state) {
        QByteArray copy(wav.constData(), wav.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * wav.size());
}
BENCHMARK(BM_PlainCopyOfTheWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
