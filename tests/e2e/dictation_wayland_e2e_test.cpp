// A dictation from end to end on a headless sway and on a virtual KWin: the real talvo
// (its windows on Xwayland), PulseAudio's microphone playing speech, the Secret Service
// holding the key, a local server speaking the cloud protocol, `talvo --toggle` as the
// desktop's shortcut would run it, and the text arriving in a native Wayland text field
// that keeps the focus.
#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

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

// Runs a dictation with `talvo --toggle` into a paste_sink on Qt's Wayland platform;
// focused() names the window with the focus ("" where the compositor cannot tell).
void dictateIntoWaylandField(const char* expectedMechanism, const std::function<std::string()>& focused) {
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    const QString data = tmp + "/data/Talvo";
    QDir().mkpath(data);
    const QString speech = tmp + "/speech.wav";
    ASSERT_EQ(run("espeak-ng", {"-v", "nl", "-w", speech, "Dit is een test van het dicteren."}), 0);

    QProcess store;
    store.start("secret-tool", {"store", "--label=Talvo", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
    store.write("sk-e2e-key");
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(10000));
    FakeTranscriptionServer cloud;
    const nlohmann::json config = {{"app_language", "en"},        {"engine", "auto"},
                                   {"provider", "openai"},        {"openai_base_url", cloud.baseURL().toStdString()},
                                   {"hotkey", "rechter-command"}, {"duck_enabled", true},
                                   {"duck_volume", 0.08}};
    run("pactl", {"set-sink-volume", "speakers", "50%"});
    writeFile(data + "/config.json", QByteArray::fromStdString(config.dump(2)));

    const QString sinkLog = tmp + "/sink.log";
    QProcess sink;
    QProcessEnvironment sinkEnvironment = QProcessEnvironment::systemEnvironment();
    sinkEnvironment.insert("QT_QPA_PLATFORM", "wayland");
    sink.setProcessEnvironment(sinkEnvironment);
    sink.start(tool("paste_sink"), {sinkLog});
    ASSERT_TRUE(waitFor([&] { return readFile(sinkLog).contains("focus\n"); }));
    const std::string sinkWindow = focused();

    TalvoProcess talvo;
    // The line is logged once start-up has probed the session, just before the first idle.
    ASSERT_TRUE(waitFor([&] { return readFile(data + "/app.log").contains("Tekst afleveren: "); }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    const QByteArray log = readFile(data + "/app.log");
    EXPECT_TRUE(log.contains(expectedMechanism)) << log.toStdString();

    const auto toggle = [&] {
        QProcess p;
        p.start(TalvoProcess::binaryPath(), {"--toggle"});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    toggle();
    // The music ducks once the recording runs; its panel is up and the field kept the focus.
    QByteArray volume;
    ASSERT_TRUE(waitFor([&] {
        run("pactl", {"get-sink-volume", "speakers"}, &volume);
        return volume.contains(" 8%");
    })) << volume.toStdString();
    EXPECT_EQ(focused(), sinkWindow);
    ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
    toggle();

    ASSERT_TRUE(waitFor([&] { return readFile(sinkLog).contains("text Hallo wereld.\n"); }, 20s))
        << readFile(sinkLog).toStdString() << readFile(data + "/app.log").toStdString();
    EXPECT_EQ(focused(), sinkWindow);
    EXPECT_EQ(cloud.requests(), 1);

    sink.kill();
    sink.waitForFinished();
}

TEST(DictationSwayE2ETest, SpeechArrivesInANativeWaylandFieldThatKeepsTheFocus) {
    dictateIntoWaylandField("clipboard wlr-data-control, keystroke virtual keyboard", [] { return focusedWindow(); });
}

// KWin types for talvo once its desktop entry names the fake-input interface, as the
// installed one does; KWin finds the entry by the program's absolute path.
TEST(DictationKwinE2ETest, SpeechArrivesInANativeWaylandField) {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(folder);
    writeFile(folder + "/nl.talvo.Talvo.desktop",
              "[Desktop Entry]\nType=Application\nName=Talvo\nExec=" + QFile::encodeName(TalvoProcess::binaryPath()) +
                  "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    ASSERT_EQ(run("kbuildsycoca5", {}), 0);
    // KWin has no command that names the focused window; the text arriving in the field
    // shows the keys went there.
    dictateIntoWaylandField("clipboard wlr-data-control, keystroke KWin fake input", [] { return std::string(); });
}

}  // namespace
