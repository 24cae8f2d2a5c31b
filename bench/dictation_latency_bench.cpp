// Latency of a dictation as the user sees it: from the hotkey press that stops the
// recording to the text appearing in another application's field, with the real talvo
// on Xvfb, PulseAudio speech on the microphone and a local server that answers the
// transcription request at once. Run through bench/dictation.sh.
#include "dictation/BenchSession.h"

#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace talvo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRightSuper = 134;  // the default hotkey
constexpr int kRounds = 10;
constexpr double kPasteDelayMs = 150.0;  // the fixed wait between clipboard and Ctrl+V

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One tap of the hotkey; returns when the X server has handled it.
std::optional<Clock::time_point> tapHotkey() {
    if (!bench::BenchSession::tapKey(kRightSuper)) return std::nullopt;
    return Clock::now();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Round {
    double total, beforeServer, upload, afterServer, toolMs;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::BenchSession::environmentReady()) return 2;

    bench::BenchSession session(QStringLiteral("latency"));
    talvo::test::FakeTranscriptionServer cloud;
    const QString stamps = session.folder() + QStringLiteral("/stamps.txt");
    const QString speech = session.folder() + QStringLiteral("/speech.wav");
    if (bench::BenchSession::run(QStringLiteral("espeak-ng"),
                                 {QStringLiteral("-v"), QStringLiteral("nl"), QStringLiteral("-w"), speech,
                                  QStringLiteral("Een korte zin.")}) != 0) {
        std::fprintf(stderr, "espeak-ng failed\n");
        return 1;
    }
    if (!session.storeKey("sk-bench-key")) {
        std::fprintf(stderr, "could not store the key\n");
        return 1;
    }
    session.writeConfig(cloud.baseURL());
    if (!session.startSink(stamps)) {
        std::fprintf(stderr, "text_sink did not come up\n");
        return 1;
    }
    test::TalvoProcess talvo(session.talvoEnv());
    if (!talvo.waitUntilIdle()) {
        std::fprintf(stderr, "talvo did not start\n");
        return 1;
    }

    std::vector<Round> rounds;
    // Round 0 warms up (first secret lookup, first connection) and is reported apart.
    for (int i = 0; i <= kRounds; ++i) {
        const QByteArray reply = "Meting " + QByteArray::number(i) + ".";
        cloud.answer(200, reply.toStdString());
        const int before = cloud.requests();

        if (!tapHotkey() || !talvo.waitUntilIdle()) {
            std::fprintf(stderr, "round %d: recording did not start\n", i);
            return 1;
        }
        if (bench::BenchSession::run(QStringLiteral("paplay"),
                                     {QStringLiteral("-d"), QStringLiteral("micfeed"), speech}) != 0) {
            std::fprintf(stderr, "paplay failed\n");
            return 1;
        }
        const auto toolStart = Clock::now();
        const auto pressed = tapHotkey();
        if (!pressed) {
            std::fprintf(stderr, "round %d: xtest-key failed\n", i);
            return 1;
        }
        std::optional<Clock::time_point> arrived;
        if (!test::waitFor([&] { return (arrived = bench::BenchSession::stampFor(stamps, reply)).has_value(); }, 20s) ||
            cloud.requests() != before + 1) {
            std::fprintf(stderr, "round %d: no text arrived; app.log:\n%s\n", i,
                         test::readFile(session.dataFolder() + QStringLiteral("/app.log")).constData());
            return 1;
        }
        const Round r{ms(*arrived - *pressed), ms(cloud.headersAt() - *pressed), ms(cloud.bodyAt() - cloud.headersAt()),
                      ms(*arrived - cloud.bodyAt()), ms(*pressed - toolStart)};
        std::printf("%s %2d: total %6.1f ms  before server %6.1f ms  upload %5.1f ms  server to field %6.1f ms\n",
                    i == 0 ? "warm-up" : "round  ", i, r.total, r.beforeServer, r.upload, r.afterServer);
        if (i > 0) rounds.push_back(r);
        if (!talvo.waitUntilIdle()) return 1;
        std::this_thread::sleep_for(300ms);
    }

    auto pick = [&](double Round::*field) {
        std::vector<double> v;
        for (const Round& r : rounds) v.push_back(r.*field);
        return median(v);
    };
    const double total = pick(&Round::total);
    std::printf("\nDictation latency, hotkey stop press -> text in the field (median of %d, ~1.1 s speech):\n",
                kRounds);
    const double afterServer = pick(&Round::afterServer);
    std::printf("  %-40s %7.1f ms\n", "total:", total);
    std::printf("  %-40s %7.1f ms\n", "total without the 150 ms paste delay:", total - kPasteDelayMs);
    std::printf("  %-40s %7.1f ms\n", "press -> request headers at the server:", pick(&Round::beforeServer));
    std::printf("  %-40s %7.1f ms\n", "headers -> whole body at the server:", pick(&Round::upload));
    std::printf("  %-40s %7.1f ms (%.1f ms without the paste delay)\n",
                "body at the server -> text in field:", afterServer, afterServer - kPasteDelayMs);
    std::printf("  (the press is stamped when xtest-key returns; the tool itself took %.1f ms)\n",
                pick(&Round::toolMs));
    return 0;
}
