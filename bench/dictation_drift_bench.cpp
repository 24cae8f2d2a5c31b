// Memory and descriptors over many dictations: the real talvo on Xvfb with a sine on the
// PulseAudio microphone (module-sine) and a local server answering the transcription at
// once, dictating DICTATIONS times (1,000 unless given). The resident set, its anonymous
// part (what a leak grows; the rest is mapped library code the kernel pages in and out),
// and the open descriptors are printed at the start, halfway and at the end, with the
// threads: how many there are, and how many different ones were seen during the recordings
// (a thread made per dictation shows as a new one each time). The anchor, measured in
// the same run before the dictations: the same figures over ANCHOR_SECONDS (30) of the
// process sitting idle, which is the drift that is not the dictations'. Run through
// bench/dictation.sh.
#include "dictation/BenchSession.h"

#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

constexpr int kRightSuper = 134;  // the default hotkey

struct Sample {
    long long rssKb = -1;
    long long anonKb = -1;  // the part of it that is not mapped files: the heap, stacks
    long long fds = -1;
    long long threads = -1;
};

// The ids of the process's threads now.
std::set<QString> threadIds(pid_t pid) {
    const QStringList ids = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {ids.begin(), ids.end()};
}

Sample sample(pid_t pid) {
    Sample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) s.rssKb = line.mid(6).trimmed().split(' ').first().toLongLong();
            if (line.startsWith("RssAnon:")) s.anonKb = line.mid(8).trimmed().split(' ').first().toLongLong();
            if (line.startsWith("Threads:")) s.threads = line.mid(8).trimmed().toLongLong();
        }
    }
    s.fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    return s;
}

void print(const char* what, const Sample& s, const Sample& from, std::size_t threadsSeen = 0) {
    std::printf(
        "  %-28s RSS %8.1f MB (%+8.1f kB), anonymous %6.1f MB (%+8.1f kB)   open descriptors %4lld (%+lld)"
        "   threads %3lld (%+lld)",
        what, static_cast<double>(s.rssKb) / 1024.0, static_cast<double>(s.rssKb - from.rssKb),
        static_cast<double>(s.anonKb) / 1024.0, static_cast<double>(s.anonKb - from.anonKb), s.fds, s.fds - from.fds,
        s.threads, s.threads - from.threads);
    if (threadsSeen > 0) std::printf(", %zu different seen while recording", threadsSeen);
    std::printf("\n");
}

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::BenchSession::environmentReady()) return 2;
    const int dictations = envInt("DICTATIONS", 1000);
    const int anchorSeconds = envInt("ANCHOR_SECONDS", 30);

    bench::BenchSession session(QStringLiteral("drift"));
    test::FakeTranscriptionServer cloud;
    cloud.answer(200, "Een tekst.");
    if (!session.storeKey("sk-bench-key")) {
        std::fprintf(stderr, "could not store the key\n");
        return 1;
    }
    session.writeConfig(cloud.baseURL());
    QByteArray module;
    if (bench::BenchSession::run(QStringLiteral("pactl"),
                                 {QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                  QStringLiteral("sink=micfeed"), QStringLiteral("frequency=440")},
                                 &module) != 0) {
        std::fprintf(stderr, "module-sine could not be loaded\n");
        return 1;
    }
    test::TalvoProcess talvo(session.talvoEnv());
    if (!talvo.waitUntilIdle()) {
        std::fprintf(stderr, "talvo did not start\n");
        return 1;
    }
    const QString log = session.dataFolder() + QStringLiteral("/app.log");
    // The server's count, not the log's lines: the log starts afresh once it is full,
    // some hundreds of dictations in.
    const auto answered = [&] { return cloud.requests(); };

    std::printf("Drift over %d dictations (anchor: %d s idle in the same run; target: drift under 1 MB)\n", dictations,
                anchorSeconds);
    const Sample idleFrom = sample(talvo.pid());
    std::this_thread::sleep_for(std::chrono::seconds(anchorSeconds));
    const Sample idleTo = sample(talvo.pid());
    print("anchor: idle, start", idleFrom, idleFrom);
    print("anchor: idle, end", idleTo, idleFrom);

    // Drift counts from the first dictation on: it loads what every later one reuses (the
    // sound system's client, the cloud connection, the panels).
    const Sample before = sample(talvo.pid());
    Sample start = before;
    std::set<QString> threadsSeen;
    for (int i = 1; i <= dictations; ++i) {
        if (!bench::BenchSession::tapKey(kRightSuper) || !talvo.waitUntilIdle()) {
            std::fprintf(stderr, "dictation %d: the recording did not start\n", i);
            return 1;
        }
        std::this_thread::sleep_for(600ms);  // the recording's length
        const std::set<QString> now = threadIds(talvo.pid());
        threadsSeen.insert(now.begin(), now.end());
        if (!bench::BenchSession::tapKey(kRightSuper) || !test::waitFor([&] { return answered() >= i; }, 20s) ||
            !talvo.waitUntilIdle()) {
            std::fprintf(stderr, "dictation %d: no text; app.log ends:\n%s\n", i,
                         test::readFile(log).right(2000).constData());
            return 1;
        }
        std::this_thread::sleep_for(250ms);  // past the paste's own delay
        if (i == 1) {
            start = sample(talvo.pid());
            print("dictation 0 (before any)", before, start);
            print("dictation 1", start, start, threadsSeen.size());
        }
        if (i == dictations / 2 || i == dictations) {
            const QByteArray label = "dictation " + QByteArray::number(i);
            print(label.constData(), sample(talvo.pid()), start, threadsSeen.size());
        }
    }
    std::printf("  (%d requests reached the server)\n", cloud.requests());
    bench::BenchSession::run(QStringLiteral("pactl"),
                             {QStringLiteral("unload-module"), QString::fromLatin1(module.trimmed())});
    return talvo.stop(SIGTERM) == 0 ? 0 : 1;
}
