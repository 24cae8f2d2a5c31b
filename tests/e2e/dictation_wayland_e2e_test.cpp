// A dictation from end to end on a headless sway, a virtual KWin and a headless
// gnome-shell: the real talvo (its windows on Xwayland), PulseAudio's microphone playing
// speech, the Secret Service holding the key, a local server speaking the cloud protocol,
// the hotkey pressed as a key of the compositor's seat, bound by the desktop for Talvo,
// and the text arriving in a native Wayland text field that keeps the focus.
#include "FakeTranscriptionServer.h"
#include "KwinFakeKeyboard.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

QString tool(const char* name) { return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/" + name; }

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitCode();
}

// The app_id (Wayland) or class (Xwayland) of the window sway gives the keyboard focus.
std::string focusedWindow() {
    QByteArray tree;
    if (run("swaymsg", {"-t", "get_tree", "-r"}, &tree) != 0) return {};
    const nlohmann::json root = nlohmann::json::parse(tree.toStdString(), nullptr, false);
    std::function<std::string(const nlohmann::json&)> find = [&](const nlohmann::json& node) -> std::string {
        if (node.value("focused", false)) {
            if (node.contains("app_id") && node["app_id"].is_string()) return node["app_id"];
            if (node.contains("window_properties")) return node["window_properties"].value("class", "x11");
            return node.value("type", "?");
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            if (!node.contains(children)) continue;
            for (const auto& child : node[children])
                if (auto found = find(child); !found.empty()) return found;
        }
        return {};
    };
    return root.is_discarded() ? std::string() : find(root);
}

constexpr int kRightMeta = 126;  // evdev
constexpr int kRightCtrl = 97;

// Whether some program records from the sound server now.
bool recording() {
    QByteArray out;
    return run("pactl", {"list", "short", "source-outputs"}, &out) == 0 && !out.trimmed().isEmpty();
}

// How one desktop is driven: the delivery line Talvo must log, the log line that says its
// hotkey is bound, a press and release of that hotkey on the seat, the window with the
// focus ("" where the compositor cannot tell; the field's own focus log still must not
// change), and whether the first paste waits for the user's consent.
struct Desktop {
    Desktop(const char* delivery, const char* bound) : mechanism(delivery), boundLine(bound) {}
    const char* mechanism;
    const char* boundLine;
    std::function<int()> pressHotkey;
    std::function<std::string()> focused = [] { return std::string(); };
    bool firstPasteAsksConsent = false;
    // A harmless key for a compositor that gives a new window the keyboard only with the
    // next key event (headless gnome-shell).
    std::function<int()> nudge;
    nlohmann::json config = nlohmann::json::object();
};

QString speechFile() {
    const QString speech = qEnvironmentVariable("TALVO_TEST_TMP") + "/speech.wav";
    if (!QFile::exists(speech)) run("espeak-ng", {"-v", "nl", "-w", speech, "Dit is een test van het dicteren."});
    return speech;
}

// Starts a recording with the hotkey; a desktop may take its new binding in its own time,
// so an unanswered press is repeated (each one waits long enough to be seen).
void startRecording(const Desktop& desktop) {
    for (int attempt = 0; attempt < 15; ++attempt) {
        ASSERT_EQ(desktop.pressHotkey(), 0);
        if (waitFor([] { return recording(); }, 2s)) return;
    }
    FAIL() << "the hotkey never started a recording";
}

// Runs dictations into a paste_sink on Qt's Wayland platform; the last one's text must
// arrive in its field, the field keeping the focus all along.
void dictateIntoWaylandField(const Desktop& desktop) {
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    const QString data = tmp + "/data/Talvo";
    QDir().mkpath(data);
    const QString speech = speechFile();
    ASSERT_TRUE(QFile::exists(speech));

    QProcess store;
    store.start("secret-tool", {"store", "--label=Talvo", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
    store.write("sk-e2e-key");
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(10000));
    FakeTranscriptionServer cloud;
    nlohmann::json config = {{"app_language", "en"},        {"engine", "auto"},
                             {"provider", "openai"},        {"openai_base_url", cloud.baseURL().toStdString()},
                             {"hotkey", "rechter-command"}, {"duck_enabled", true},
                             {"duck_volume", 0.08}};
    config.update(desktop.config);
    run("pactl", {"set-sink-volume", "speakers", "50%"});
    writeFile(data + "/config.json", QByteArray::fromStdString(config.dump(2)));

    const QString sinkLog = tmp + "/sink.log";
    QProcess sink;
    QProcessEnvironment sinkEnvironment = QProcessEnvironment::systemEnvironment();
    sinkEnvironment.insert("QT_QPA_PLATFORM", "wayland");
    sink.setProcessEnvironment(sinkEnvironment);
    sink.start(tool("paste_sink"), {sinkLog});
    const auto sinkFocused = [&] { return readFile(sinkLog).contains("focus\n"); };
    for (int attempt = 0; desktop.nudge && attempt < 10 && !waitFor(sinkFocused, 2s); ++attempt)
        ASSERT_EQ(desktop.nudge(), 0);
    ASSERT_TRUE(waitFor(sinkFocused));
    const std::string sinkWindow = desktop.focused();

    TalvoProcess talvo;
    // The line is logged once start-up has probed the session, just before the first idle.
    ASSERT_TRUE(waitFor([&] { return readFile(data + "/app.log").contains("Tekst afleveren: "); }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    const QByteArray log = readFile(data + "/app.log");
    EXPECT_TRUE(log.contains(desktop.mechanism)) << log.toStdString();
    ASSERT_TRUE(waitFor([&] { return readFile(data + "/app.log").contains(desktop.boundLine); }, 15s))
        << readFile(data + "/app.log").toStdString();

    const auto dictate = [&] {
        startRecording(desktop);
        // The music ducks once the recording runs; its panel is up and the field kept the focus.
        QByteArray volume;
        ASSERT_TRUE(waitFor([&] {
            run("pactl", {"get-sink-volume", "speakers"}, &volume);
            return volume.contains(" 8%");
        })) << volume.toStdString();
        EXPECT_EQ(desktop.focused(), sinkWindow);
        ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
        ASSERT_EQ(desktop.pressHotkey(), 0);
    };
    const int dictations = desktop.firstPasteAsksConsent ? 2 : 1;
    for (int i = 1; i <= dictations; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(dictate());
        ASSERT_TRUE(waitFor([&] { return cloud.requests() == i; }, 20s)) << readFile(data + "/app.log").toStdString();
        if (i < dictations) {
            // Until the user consents the text waits on the clipboard for their own Ctrl+V.
            QByteArray clipboard;
            ASSERT_TRUE(waitFor([&] {
                return run("xclip", {"-o", "-selection", "clipboard"}, &clipboard) == 0 && clipboard == "Hallo wereld.";
            })) << clipboard.toStdString();
            ASSERT_TRUE(talvo.waitUntilIdle());
            EXPECT_FALSE(readFile(sinkLog).contains("text Hallo wereld.")) << readFile(sinkLog).toStdString();
        }
    }

    ASSERT_TRUE(waitFor([&] { return readFile(sinkLog).contains("text Hallo wereld.\n"); }, 20s))
        << readFile(sinkLog).toStdString() << readFile(data + "/app.log").toStdString();
    EXPECT_EQ(desktop.focused(), sinkWindow);
    EXPECT_FALSE(readFile(sinkLog).contains("blur\n")) << readFile(sinkLog).toStdString();
    EXPECT_EQ(cloud.requests(), dictations);

    sink.kill();
    sink.waitForFinished();
}

// sway runs Talvo's IPC binding on the right Super key of its seat.
TEST(DictationSwayE2ETest, SpeechArrivesInANativeWaylandFieldThatKeepsTheFocus) {
    Desktop sway{"clipboard wlr-data-control, keystroke virtual keyboard", "gebonden in sway"};
    sway.pressHotkey = [] {
        return run(tool("wl-key"), {QString("%1:down").arg(kRightMeta), QString("%1:up").arg(kRightMeta)});
    };
    sway.focused = [] { return focusedWindow(); };
    dictateIntoWaylandField(sway);
}

// KWin types for talvo once its desktop entry names the fake-input interface, as the
// installed one does; KWin finds the entry by the program's absolute path. The right Super
// key, pressed on KWin's seat through the same interface, is Talvo's KDE shortcut: on
// KWin 6 a KGlobalAccel shortcut of its own, on KWin 5 the kwinrc line the user allowed,
// which KWin read when it started (TALVO_TEST_KWINRC).
TEST(DictationKwinE2ETest, SpeechArrivesInANativeWaylandField) {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(folder);
    writeFile(folder + "/nl.talvo.Talvo.desktop",
              "[Desktop Entry]\nType=Application\nName=Talvo\nExec=" + QFile::encodeName(TalvoProcess::binaryPath()) +
                  "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    KwinFakeKeyboard keyboard;  // its cache rebuild takes in Talvo's entry too
    ASSERT_TRUE(keyboard.ready()) << "KWin's fake input for this test's desktop entry";
    // As a Plasma session says it.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const bool kwin6 = qEnvironmentVariable("TALVO_TEST_KBUILDSYCOCA").endsWith('6');
    // KWin has no command that names the focused window; the text arriving in the field
    // shows the keys went there.
    Desktop kde{
        "clipboard wlr-data-control, keystroke KWin fake input",
        kwin6 ? "Sneltoets Meta gebonden in KGlobalAccel" : "kwinrc [ModifierOnlyShortcuts] Meta roept Talvo aan"};
    kde.pressHotkey = [&] { return keyboard.key(kRightMeta, true) && keyboard.key(kRightMeta, false) ? 0 : 1; };
    kde.config = {{"desktop_shortcut_allowed", true}};
    dictateIntoWaylandField(kde);
}

// GNOME types through the RemoteDesktop portal: the real portal frontend with a backend
// that grants the consent nobody can click here and types through mutter's own
// RemoteDesktop, as GNOME's backend does. gsd-media-keys runs Talvo's command on the right
// Ctrl key, pressed on mutter's seat.
TEST(DictationGnomeE2ETest, SpeechArrivesInANativeWaylandFieldAfterTheConsent) {
    ASSERT_EQ(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QString("GNOME")) << "needs run-with.sh gnome";
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    // One keyboard for the whole test: a session per press would plug one in and out, and
    // the field would see its keyboard leave.
    QProcess keyboard;
    keyboard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyboard.start("/usr/bin/python3",
                   {qEnvironmentVariable("TALVO_TEST_SOURCE_DIR") + "/tests/services/mutter-key.py", "--stdin"});
    // It says "done" once its session runs, and after each line of keys.
    QByteArray answers;
    qsizetype expected = 1;
    const auto answered = [&] {
        return waitFor([&] {
            keyboard.waitForReadyRead(50);
            answers += keyboard.readAllStandardOutput();
            return answers.count("done\n") >= expected;
        });
    };
    ASSERT_TRUE(answered()) << "no RemoteDesktop session of mutter";
    const auto mutterKey = [&](int code) {
        keyboard.write(QByteArray::number(code) + "\n");
        ++expected;
        return answered() ? 0 : 1;
    };

    const QString portals = tmp + "/portals";
    QDir().mkpath(portals);
    writeFile(portals + "/talvotest.portal",
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.talvotest\n"
              "Interfaces=org.freedesktop.impl.portal.RemoteDesktop;\nUseIn=talvotest\n");
    const auto owned = [](const char* name) {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(name)).value();
    };
    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedChannels);
    backend.start(
        "/usr/bin/python3",
        {qEnvironmentVariable("TALVO_TEST_SOURCE_DIR") + "/tests/services/fake-portal-backend.py", "--mutter"});
    ASSERT_TRUE(waitFor([&] { return owned("org.freedesktop.impl.portal.desktop.talvotest"); }));
    QProcess frontend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DESKTOP_PORTAL_DIR", portals);
    env.insert("XDG_CURRENT_DESKTOP", "talvotest");
    frontend.setProcessEnvironment(env);
    frontend.setStandardOutputFile(tmp + "/xdg-desktop-portal.log");
    frontend.setStandardErrorFile(tmp + "/xdg-desktop-portal.log", QIODevice::Append);
    frontend.start("/usr/libexec/xdg-desktop-portal", {"-r"});
    ASSERT_TRUE(waitFor([&] { return owned("org.freedesktop.portal.Desktop"); }))
        << readFile(tmp + "/xdg-desktop-portal.log").toStdString();

    // Right Ctrl: GNOME 48 keeps either Super key for its overview.
    Desktop gnome{"clipboard X11 selection, keystroke RemoteDesktop portal", "GNOME-sneltoets Control_R ingesteld"};
    gnome.pressHotkey = [&] { return mutterKey(kRightCtrl); };
    gnome.firstPasteAsksConsent = true;
    gnome.config = {{"desktop_shortcut_allowed", true}, {"hotkey", "rechter-control"}};
    gnome.nudge = [&] { return mutterKey(194); };  // F24
    dictateIntoWaylandField(gnome);

    keyboard.closeWriteChannel();
    for (QProcess* p : {&keyboard, &frontend, &backend}) {
        p->terminate();
        if (!p->waitForFinished(5000)) p->kill();
        p->waitForFinished();
    }
}

}  // namespace
