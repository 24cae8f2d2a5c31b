// Stop press -> the cloud request's first bytes at the server, for a 5 s and a 10 min
// recording: the application on fakes (a microphone fed by hand) with the real cloud
// engine speaking HTTP to a local server. The recording is still written as
// laatste-opname.wav, beside the upload rather than before it. The anchor, measured in
// the same run: writing that recording's WAV into the data folder, the wait an upload
// started after the write would have had in front of it.
#include "AppHarness.h"
#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include "dictation/Dictation.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace talvo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Round {
    double toHeaders = -1;  // stop press -> request headers at the server
    double stopCall = -1;   // how long the stop press held the main thread
    double wavWrite = -1;   // the anchor: writing the recording's WAV
};

std::optional<Round> measure(double seconds) {
    test::AppHarness h;
    test::FakeTranscriptionServer cloud;
    cloud.answer(200, "Een tekst.");
    h.writeConfig(QByteArray(R"({"engine": "auto", "provider": "openai", "app_language": "en", "openai_base_url": ")") +
                  cloud.baseURL().toUtf8() + "\"}");
    h.storeKey(QStringLiteral("openai_api_key"), "sk-bench-key");
    h.launch();
    Dictation& d = h.app->dictation();
    d.toggle();
    if (!d.isRecording()) return std::nullopt;
    for (int i = 0; i < static_cast<int>(seconds); ++i) h.platform.audioInput.feed(1.0, 0.5f);
    h.platform.mainQueue.runPending();

    Round r;
    const auto pressed = Clock::now();
    d.toggle();
    r.stopCall = ms(Clock::now() - pressed);
    if (!test::waitFor([&] { return cloud.requests() == 1; }, 20s)) return std::nullopt;
    r.toHeaders = ms(cloud.headersAt() - pressed);

    const QByteArray wav = test::readFile(h.paths.lastRecording);
    if (wav.size() < static_cast<qsizetype>(seconds * 32000)) return std::nullopt;  // the WAV was not kept
    const auto writeStart = Clock::now();
    QSaveFile copy(h.paths.dataFolder + QStringLiteral("/anchor.wav"));
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || copy.write(wav) != wav.size() || !copy.commit())
        return std::nullopt;
    r.wavWrite = ms(Clock::now() - writeStart);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("Stop press -> cloud request at a local server (median of %d; target <= 5 ms)\n", kRounds);
    for (const double seconds : {5.0, 600.0}) {
        std::vector<double> toHeaders, stopCall, wavWrite;
        for (int i = 0; i < kRounds; ++i) {
            const auto r = measure(seconds);
            if (!r) {
                std::fprintf(stderr, "a %.0f s dictation did not reach the server or kept no WAV\n", seconds);
                return 1;
            }
            toHeaders.push_back(r->toHeaders);
            stopCall.push_back(r->stopCall);
            wavWrite.push_back(r->wavWrite);
        }
        std::printf(
            "  %4.0f s recording: press -> request at server %6.2f ms   stop press on the main thread "
            "%6.2f ms   anchor: writing its WAV (%.1f MB) %6.2f ms\n",
            seconds, median(toHeaders), median(stopCall), seconds * 32000 / 1e6, median(wavWrite));
    }
    return 0;
}
