// What ordinary key presses and a dictation cost the real talvo in settings work: opens of
// config.json (strace on the process) and Secret Service calls (dbus-monitor on the
// session bus), for 100 presses of an ordinary key while talvo idles and for whole cloud
// dictations from the hotkey press to the pasted text. Beside them the same observers
// count a `cat config.json` and a `secret-tool lookup`, which make one open and one
// look-up each. Prints figures; fails only when it cannot measure. Run through
// bench/dictation.sh.
#include "dictation/BenchSession.h"
#include "dictation/FileOpenTrace.h"
#include "dictation/SecretServiceMonitor.h"

#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace talvo;
using namespace talvo::bench;
using namespace std::chrono_literals;

namespace {

constexpr int kRightSuper = 134;  // the default hotkey
constexpr int kLetterA = 38;      // an ordinary key that is no hotkey
constexpr int kKeyPresses = 100;
constexpr int kDictations = 2;  // the first after start-up, and one more
const QString kConfig = QStringLiteral("config.json");

int fail(const char* what) {
    std::fprintf(stderr, "settings_reads: %s\n", what);
    return 1;
}

// One row of the table; a negative figure is printed as "-" (that observer has nothing to
// count there).
struct Row {
    const char* what;
    double opens, writes, lookups, calls;
    int decimals = 0;
};

void print(const Row& r) {
    auto cell = [&](double v) {
        if (v < 0) return std::string("-");
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", r.decimals, v);
        return std::string(buf);
    };
    std::printf("  %-36s %11s %8s %9s %10s\n", r.what, cell(r.opens).c_str(), cell(r.writes).c_str(),
                cell(r.lookups).c_str(), cell(r.calls).c_str());
}

// The anchor for the file observer: a shell that waits for a line, then becomes
// `cat config.json`, traced exactly as talvo is (attached while it waits).
std::optional<FileOpenTrace::Counts> catAnchor(const BenchSession& session) {
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read -r go; exec cat \"$0\" >/dev/null"),
                                    session.dataFolder() + QLatin1Char('/') + kConfig});
    if (!sh.waitForStarted()) return std::nullopt;
    std::optional<FileOpenTrace::Counts> counts;
    {
        FileOpenTrace trace(static_cast<pid_t>(sh.processId()), session.folder() + QStringLiteral("/strace-cat.log"));
        if (trace.waitUntilAttached()) {
            sh.write("go\n");
            sh.closeWriteChannel();
            if (sh.waitForFinished(10000) && sh.exitCode() == 0) counts = trace.counts(kConfig);
        }
    }
    if (sh.state() != QProcess::NotRunning) {
        sh.kill();
        sh.waitForFinished();
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!BenchSession::environmentReady()) return 2;

    BenchSession session(QStringLiteral("settings_reads"));
    test::FakeTranscriptionServer cloud;
    const QString stamps = session.folder() + QStringLiteral("/stamps.txt");
    const QString speech = session.folder() + QStringLiteral("/speech.wav");
    if (BenchSession::run(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QStringLiteral("nl"), QStringLiteral("-w"), speech,
                           QStringLiteral("Een korte zin.")}) != 0) {
        return fail("espeak-ng failed");
    }
    // A stored key sends the dictation down the cloud path.
    if (!session.storeKey("sk-bench-key")) return fail("could not store the key");
    session.writeConfig(cloud.baseURL());

    SecretServiceMonitor monitor(session.folder() + QStringLiteral("/secrets.log"));
    const auto anchorFrom = monitor.mark();
    if (!anchorFrom) return fail("dbus-monitor logged no mark on the session bus");
    QByteArray found;
    if (BenchSession::run(QStringLiteral("secret-tool"),
                          {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("nl.talvo.Talvo"),
                           QStringLiteral("account"), QStringLiteral("openai_api_key")},
                          &found) != 0 ||
        found.isEmpty()) {
        return fail("secret-tool lookup found no key");
    }
    const auto anchorTo = monitor.mark();
    const auto catCounts = catAnchor(session);
    if (!anchorTo || !catCounts) return fail("the anchors could not be measured");

    test::TalvoProcess talvo(session.talvoEnv());
    if (!talvo.waitUntilIdle()) return fail("talvo did not start");
    FileOpenTrace trace(talvo.pid(), session.folder() + QStringLiteral("/strace-talvo.log"));
    if (!trace.waitUntilAttached()) return fail("strace did not attach to talvo");

    // (a) Ordinary key presses into whatever has the focus (no window yet) while talvo idles.
    const auto keysOpens0 = trace.counts(kConfig);
    const auto keysFrom = monitor.mark();
    for (int i = 0; i < kKeyPresses; ++i) {
        if (!BenchSession::tapKey(kLetterA)) return fail("xtest-key failed");
    }
    if (!talvo.waitUntilIdle()) return fail("talvo did not settle after the key presses");
    const auto keysOpens = trace.counts(kConfig) - keysOpens0;
    const auto keysTo = monitor.mark();
    if (!keysFrom || !keysTo) return fail("dbus-monitor stopped logging");

    // (b) Whole dictations: hotkey, speech on the microphone, hotkey, text in another
    // application's field.
    if (!session.startSink(stamps)) return fail("text_sink did not come up");
    if (!talvo.waitUntilIdle()) return fail("talvo did not settle");
    struct Dictation {
        FileOpenTrace::Counts opens;
        SecretServiceMonitor::Mark from, to;
    };
    std::vector<Dictation> dictations;
    for (int i = 0; i < kDictations; ++i) {
        const QByteArray reply = "Telling " + QByteArray::number(i) + ".";
        cloud.answer(200, reply.toStdString());
        const int requests = cloud.requests();
        const auto opens0 = trace.counts(kConfig);
        const auto from = monitor.mark();
        if (!BenchSession::tapKey(kRightSuper) || !talvo.waitUntilIdle()) return fail("the recording did not start");
        if (BenchSession::run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), speech}) !=
            0) {
            return fail("paplay failed");
        }
        if (!BenchSession::tapKey(kRightSuper)) return fail("xtest-key failed");
        if (!test::waitFor([&] { return BenchSession::stampFor(stamps, reply).has_value(); }, 20s) ||
            cloud.requests() != requests + 1) {
            std::fprintf(stderr, "dictation %d: no text arrived; app.log:\n%s\n", i + 1,
                         test::readFile(session.dataFolder() + QStringLiteral("/app.log")).constData());
            return 1;
        }
        if (!talvo.waitUntilIdle()) return fail("talvo did not settle after the dictation");
        const auto opens = trace.counts(kConfig) - opens0;
        const auto to = monitor.mark();
        if (!from || !to) return fail("dbus-monitor stopped logging");
        dictations.push_back({opens, *from, *to});
    }

    // Talvo's connections are asked for while it still runs; the anchors' have gone.
    const QStringList talvoNames = monitor.sendersOf(talvo.pid());
    auto byTalvo = [&](const QString& sender) { return talvoNames.contains(sender); };
    auto byOthers = [&](const QString& sender) { return !talvoNames.contains(sender); };
    const auto keyCalls = monitor.between(*keysFrom, *keysTo, byTalvo);
    const auto lookupAnchor = monitor.between(*anchorFrom, *anchorTo, byOthers);

    std::printf(
        "Settings work of the real talvo (config.json opens seen by strace on the process, Secret Service\n"
        "calls seen by dbus-monitor on the session bus; a look-up is one SearchItems):\n\n");
    std::printf("  %-36s %11s %8s %9s %10s\n", "", "config.json", "of them", "key", "Secret");
    std::printf("  %-36s %11s %8s %9s %10s\n", "", "opens", "writes", "look-ups", "Svc calls");
    const double n = kKeyPresses;
    char keysLabel[64];
    std::snprintf(keysLabel, sizeof keysLabel, "per ordinary key press (%d pressed)", kKeyPresses);
    print({keysLabel, keysOpens.opens / n, keysOpens.writes / n, keyCalls.lookups / n, keyCalls.total / n, 2});
    for (std::size_t i = 0; i < dictations.size(); ++i) {
        const Dictation& d = dictations[i];
        const auto calls = monitor.between(d.from, d.to, byTalvo);
        const char* label = i == 0 ? "per dictation (first after start)" : "per dictation (next)";
        print({label, static_cast<double>(d.opens.opens), static_cast<double>(d.opens.writes),
               static_cast<double>(calls.lookups), static_cast<double>(calls.total)});
    }
    print({"anchor: cat config.json", static_cast<double>(catCounts->opens), static_cast<double>(catCounts->writes), -1,
           -1});
    print({"anchor: secret-tool lookup", -1, -1, static_cast<double>(lookupAnchor.lookups),
           static_cast<double>(lookupAnchor.total)});
    std::printf(
        "\n  aims: 0 opens per ordinary key press; at most 1 config read per dictation; Secret Service\n"
        "  look-ups only where a request needs the key (one per cloud dictation)\n");

    // The anchors make exactly one open and one look-up: anything else means the observers
    // do not see what happens, and the figures above mean nothing.
    if (catCounts->opens != 1 || lookupAnchor.lookups != 1) return fail("the observers missed an anchor");
    return 0;
}
