// Dictation from end to end: the real talvo on a real X server, with a real PulseAudio
// daemon whose microphone plays speech, a real Secret Service holding the key, a local
// server speaking the cloud protocol and a whisper-cli stand-in in the data folder. The
// hotkey is pressed through XTest like a person would, and the text must arrive in
// another X client's text field.
#include "FakeTranscriptionServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRightSuper = 134;  // the default hotkey, right Command
constexpr int kEscape = 9;
constexpr int kUp = 111;
constexpr int kReturn = 36;

QString tool(const char* name) { return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/" + name; }

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitCode();
}

void key(int code, const char* how = "tap") { ASSERT_EQ(run(tool("xtest-key"), {QString::number(code), how}), 0); }

class DictationE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = qEnvironmentVariable("TALVO_TEST_TMP") + "/" +
              QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = tmp + "/data/Talvo";
        QDir().mkpath(data);
        sinkFile = tmp + "/sink.txt";
        speech = qEnvironmentVariable("TALVO_TEST_TMP") + "/speech.wav";
        if (!QFileInfo::exists(speech)) {
            ASSERT_EQ(run("espeak-ng", {"-v", "nl", "-w", speech, "Dit is een test van het dicteren."}), 0);
        }
        run("secret-tool", {"clear", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
        run("pactl", {"set-sink-volume", "speakers", "50%"});
    }
    void TearDown() override {
        talvo.reset();
        if (savedBinary) qputenv("TALVO_TEST_TALVO", *savedBinary);
        if (sink) {
            sink->kill();
            sink->waitForFinished();
        }
    }

    void storeKey(const QByteArray& keyText) {
        QProcess p;
        p.start("secret-tool", {"store", "--label=Talvo", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
        p.write(keyText);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    void writeConfig(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json cfg = {{"app_language", "en"},        {"engine", "auto"},
                              {"provider", "openai"},        {"openai_base_url", cloud.baseURL().toStdString()},
                              {"hotkey", "rechter-command"}, {"duck_enabled", true},
                              {"duck_volume", 0.08}};
        cfg.update(extra);
        writeFile(data + "/config.json", QByteArray::fromStdString(cfg.dump(2)));
    }
    // A whisper-cli that prints like the real one with --no-timestamps, and a model file
    // of the full size.
    void installLocalEngine(const QByteArray& text) {
        installWhisperStandIn(text);
        installModel();
    }
    // A whisper-cli in the data folder. A talvo beside a bundled one (libexec/talvo) would
    // run that first, so this test starts a copy of the binary from a folder without one.
    void installWhisperStandIn(const QByteArray& text) {
        QDir().mkpath(tmp + "/bin");
        const QString copy = tmp + "/bin/talvo";
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(TalvoProcess::binaryPath(), copy));
        savedBinary = qgetenv("TALVO_TEST_TALVO");
        qputenv("TALVO_TEST_TALVO", QFile::encodeName(copy));
        QDir().mkpath(data + "/bin");
        writeFile(data + "/bin/whisper-cli",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                  "echo ' " +
                      text + "'\n");
        QFile::setPermissions(data + "/bin/whisper-cli",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void installModel() {
        QDir().mkpath(data + "/models");
        QFile model(data + "/models/ggml-large-v3-turbo.bin");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(1500000000));  // sparse
    }
    void startSink() { startWindow(tool("text_sink"), {sinkFile}, "talvo-e2e-sink"); }
    // A terminal emulator whose shell hands every byte typed on to `cat > sinkFile` as it
    // comes (raw mode: a paste that arrives as a control character is written as one).
    void startTerminal(const QString& program, QStringList titleArgs) {
        startWindow(program,
                    titleArgs << "-e"
                              << "sh"
                              << "-c"
                              << "stty raw -echo; exec cat > '" + sinkFile + "'",
                    "talvo-e2e-terminal");
    }
    // Starts the program and gives the focus to its window titled `title`, with the pointer
    // in it (xterm takes keys only with the pointer inside when no window manager runs).
    void startWindow(const QString& program, const QStringList& args, const char* title) {
        sink = std::make_unique<QProcess>();
        sink->start(program, args);
        ASSERT_TRUE(sink->waitForStarted());
        QByteArray id;
        ASSERT_TRUE(waitFor([&] {
            return run("xdotool", {"search", "--onlyvisible", "--name", title}, &id) == 0 && !id.trimmed().isEmpty();
        }));
        sinkWindow = QString::fromLatin1(id.trimmed().split('\n').first());
        focusSink();
    }
    void focusSink() {
        run("xdotool", {"mousemove", "--window", sinkWindow, "20", "20"});
        run("xdotool", {"windowfocus", "--sync", sinkWindow});
    }
    // Speaks a dictation with the hotkey, as in the first test.
    void dictate() {
        storeKey("sk-e2e-key");
        writeConfig();
        startTalvo();
        key(kRightSuper);
        playSpeech();
        key(kRightSuper);
    }
    void startTalvo() {
        talvo = std::make_unique<TalvoProcess>(QStringList{"XDG_DATA_HOME=" + tmp + "/data"});
        ASSERT_TRUE(talvo->waitUntilIdle());
    }
    void playSpeech() { ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0); }
    QByteArray log() { return readFile(data + "/app.log"); }
    // The message panel's window carries its text as its name (read as UTF-8 from
    // _NET_WM_NAME: the tools here would convert WM_NAME to ASCII).
    static bool panelSays(const QString& text) {
        for (const QString& line : runTool("xwininfo", {"-root", "-tree"}).split('\n')) {
            // The message panel grows with its text: any of our windows may be it.
            if (!line.contains(R"(("talvo" "Talvo"))")) continue;
            const QString id = line.trimmed().section(' ', 0, 0);
            if (runTool("xprop", {"-id", id, "_NET_WM_NAME"}).contains(text)) return true;
        }
        return false;
    }
    bool logHas(const char* text) {
        return waitFor([&] { return log().contains(text); }, 15s);
    }

    FakeTranscriptionServer cloud;
    QString tmp, data, sinkFile, speech, sinkWindow;
    std::unique_ptr<QProcess> sink;
    std::unique_ptr<TalvoProcess> talvo;
    std::optional<QByteArray> savedBinary;  // TALVO_TEST_TALVO before installLocalEngine
};

TEST_F(DictationE2ETest, SpeechBecomesTextInAnotherApplication) {
    storeKey("sk-e2e-key");
    writeConfig();
    startSink();
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);

    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s)) << log().toStdString();
    EXPECT_EQ(cloud.requests(), 1);
    EXPECT_EQ(cloud.lastAuthorization(), "Bearer sk-e2e-key");
    EXPECT_TRUE(cloud.lastHadFile());
    // Kept beside the transcription, not before it: the text may come first.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(data + "/laatste-opname.wav").size() > 44; }));
    EXPECT_FALSE(log().contains("sk-e2e-key"));
}

// Hold: the recording lasts while the hotkey is held and its release sends it.
TEST_F(DictationE2ETest, HoldModeRecordsWhileTheHotkeyIsHeld) {
    storeKey("sk-e2e-key");
    writeConfig({{"hotkey_mode", "hold"}});
    startSink();
    startTalvo();

    key(kRightSuper, "down");
    playSpeech();
    key(kRightSuper, "up");

    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s)) << log().toStdString();
    EXPECT_EQ(cloud.requests(), 1);
}

// Auto: a tap starts a recording that the next tap stops; a hold records until the release.
TEST_F(DictationE2ETest, AutoModeTapTogglesAndAHoldRecordsUntilTheRelease) {
    storeKey("sk-e2e-key");
    writeConfig({{"hotkey_mode", "auto"}});
    startSink();
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);
    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s)) << log().toStdString();
    ASSERT_TRUE(talvo->waitUntilIdle());

    key(kRightSuper, "down");
    playSpeech();
    key(kRightSuper, "up");
    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld.Hallo wereld."; }, 20s))
        << log().toStdString();
    EXPECT_EQ(cloud.requests(), 2);
}

// A keyboard shortcut of the desktop's own, running talvo --toggle, works as the hotkey.
TEST_F(DictationE2ETest, TalvoToggleTwiceCompletesADictation) {
    storeKey("sk-e2e-key");
    writeConfig();
    startSink();
    startTalvo();
    const auto toggle = [&] {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", tmp + "/data");
        p.setProcessEnvironment(environment);
        p.start(TalvoProcess::binaryPath(), {"--toggle"});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };

    toggle();
    // The music ducks once the recording runs.
    QByteArray volume;
    ASSERT_TRUE(waitFor([&] {
        run("pactl", {"get-sink-volume", "speakers"}, &volume);
        return volume.contains(" 8%");
    })) << volume.toStdString();
    playSpeech();
    toggle();

    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s)) << log().toStdString();
    EXPECT_EQ(cloud.requests(), 1);
}

// xterm turns Ctrl+V and Ctrl+Shift+V into a literal ^V and pastes only the primary
// selection, with Shift+Insert.
TEST_F(DictationE2ETest, TheTextArrivesInXterm) {
    startTerminal("xterm", {"-T", "talvo-e2e-terminal", "-geometry", "80x24+100+100"});
    dictate();
    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s))
        << readFile(sinkFile).toStdString() << log().toStdString();
}

// A terminal of the usual kind keeps Ctrl+V for the shell and pastes with Ctrl+Shift+V.
TEST_F(DictationE2ETest, TheTextArrivesInATerminalThatPastesWithCtrlShiftV) {
    startTerminal("lxterminal", {"--no-remote", "--title=talvo-e2e-terminal", "--geometry=80x24"});
    dictate();
    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Hallo wereld."; }, 20s))
        << readFile(sinkFile).toStdString() << log().toStdString();
}

TEST_F(DictationE2ETest, ServerFailureFallsBackToTheLocalEngine) {
    storeKey("sk-e2e-key");
    writeConfig();
    installLocalEngine("Lokaal herkend.");
    cloud.answer(500, "kapot");
    startSink();
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);

    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Lokaal herkend."; }, 20s)) << log().toStdString();
    EXPECT_TRUE(log().contains("OpenAI mislukt: "));
    EXPECT_TRUE(log().contains(" - fallback naar lokaal"));
}

TEST_F(DictationE2ETest, ARefusedKeyIsShownOnScreenAndTheRecordingKept) {
    storeKey("sk-wrong-key");
    writeConfig();
    cloud.answer(401, R"({"error": {"message": "Incorrect API key provided"}})");
    startSink();
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);

    EXPECT_TRUE(waitFor([&] { return panelSays("OpenAI refused the API key (401) - check it in Settings"); }, 20s))
        << runTool("xwininfo", {"-root", "-tree"}).toStdString() << log().toStdString();
    EXPECT_EQ(cloud.requests(), 1);
    EXPECT_TRUE(QFileInfo(data + "/laatste-opname.wav").size() > 44);
    EXPECT_TRUE(readFile(sinkFile).isEmpty());
    EXPECT_TRUE(log().contains("OpenAI mislukt: OpenAI 401: "));
}

TEST_F(DictationE2ETest, NoKeyAndNoModelOffersTheDownload) {
    writeConfig({{"model_url", "http://127.0.0.1:9/never"}});
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);

    QByteArray windows;
    EXPECT_TRUE(waitFor(
        [&] {
            return run("xdotool", {"search", "--onlyvisible", "--name", "Offline"}, &windows) == 0 &&
                   !windows.trimmed().isEmpty();
        },
        15s))
        << log().toStdString();
    EXPECT_EQ(cloud.requests(), 0);
}

TEST_F(DictationE2ETest, EscapeCancelsAndNothingIsSent) {
    storeKey("sk-e2e-key");
    writeConfig();
    startTalvo();

    key(kRightSuper);
    playSpeech();
    key(kEscape);
    ASSERT_TRUE(talvo->waitUntilIdle());
    key(kRightSuper);  // a fresh recording now, not a stop
    key(kEscape);
    ASSERT_TRUE(talvo->waitUntilIdle());

    EXPECT_EQ(cloud.requests(), 0);
    EXPECT_FALSE(log().contains("Opname gestopt"));
    EXPECT_FALSE(QFileInfo::exists(data + "/laatste-opname.wav"));
}

TEST_F(DictationE2ETest, SilenceIsNotSent) {
    storeKey("sk-e2e-key");
    writeConfig();
    startTalvo();

    key(kRightSuper);
    // A second of digital silence: a working microphone that hears nothing.
    const QString quiet = tmp + "/quiet.raw";
    writeFile(quiet, QByteArray(48000 * 4, '\0'));
    ASSERT_EQ(
        run("pacat", {"--playback", "-d", "micfeed", "--format=float32le", "--rate=48000", "--channels=1", quiet}), 0);
    key(kRightSuper);

    EXPECT_TRUE(logHas("Stilte gedetecteerd (piek ")) << log().toStdString();
    EXPECT_EQ(cloud.requests(), 0);
}

TEST_F(DictationE2ETest, DefaultSourceChangeCancelsTheRecording) {
    storeKey("sk-e2e-key");
    writeConfig();
    startTalvo();

    key(kRightSuper);
    ASSERT_TRUE(talvo->waitUntilIdle());
    run("pactl", {"set-default-source", "speakers.monitor"});
    EXPECT_TRUE(logHas("Audio-apparaat gewisseld tijdens opname - opname gestopt")) << log().toStdString();
    run("pactl", {"set-default-source", "micfeed.monitor"});
    key(kRightSuper);  // starts a new recording rather than sending the old one
    ASSERT_TRUE(talvo->waitUntilIdle());
    EXPECT_EQ(cloud.requests(), 0);
}

TEST_F(DictationE2ETest, SigtermWhileRecordingGivesTheMusicBack) {
    writeConfig();
    startTalvo();

    key(kRightSuper);
    QByteArray volume;
    EXPECT_TRUE(waitFor([&] {
        run("pactl", {"get-sink-volume", "speakers"}, &volume);
        return volume.contains(" 8%");
    })) << volume.toStdString();
    EXPECT_EQ(talvo->stop(SIGTERM), 0);
    run("pactl", {"get-sink-volume", "speakers"}, &volume);
    EXPECT_TRUE(volume.contains(" 50%")) << volume.toStdString();
}

// With a tray host: the same desktop as above plus a tray, for what the tray menu offers.
class DictationTrayE2ETest : public DictationE2ETest {
protected:
    // The frame of the mapped window of that name, from its geometry on the X server.
    static std::optional<QRect> shownWindow(const char* name) {
        QByteArray ids;
        if (run("xdotool", {"search", "--onlyvisible", "--name", name}, &ids) != 0) return std::nullopt;
        const QList<QByteArray> found = ids.trimmed().split('\n');
        if (found.first().isEmpty()) return std::nullopt;
        QByteArray shell;
        run("xdotool", {"getwindowgeometry", "--shell", QString::fromLatin1(found.first())}, &shell);
        QRect frame;
        for (const QString& line : QString::fromLatin1(shell).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) frame.moveLeft(value.toInt());
            if (line.startsWith("Y=")) frame.moveTop(value.toInt());
            if (line.startsWith("WIDTH=")) frame.setWidth(value.toInt());
            if (line.startsWith("HEIGHT=")) frame.setHeight(value.toInt());
        }
        return frame;
    }
    static void click(QPoint at, const char* button = "1") {
        run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", button});
    }
};

// No key and no model: the user declines the offer, puts a model in place later and has
// the recording kept transcribed from the tray menu, into the field they work in.
TEST_F(DictationTrayE2ETest, ADeclinedOfferLeavesTheRecordingForTheTrayMenu) {
    writeConfig({{"app_language", "nl"}, {"model_url", "http://127.0.0.1:9/never"}});
    installWhisperStandIn("Later herkend.");
    startSink();
    startTalvo();
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); })) << log().toStdString();

    key(kRightSuper);
    playSpeech();
    key(kRightSuper);

    std::optional<QRect> offer;
    ASSERT_TRUE(waitFor([&] { return (offer = shownWindow("^Offline model$")).has_value(); }, 15s))
        << log().toStdString();
    ASSERT_TRUE(talvo->waitUntilIdle());
    // "Niet nu" sits left of Download at the bottom right, both at their least sizes
    // (112 and 116 wide, 30 high) inside the window's margins (22 right, 18 below).
    click(QPoint(offer->right() - 22 - 116 - 8 - 56, offer->bottom() - 18 - 15));
    ASSERT_TRUE(waitFor([&] { return !shownWindow("^Offline model$"); })) << "the click missed Niet nu";
    EXPECT_TRUE(waitFor([&] {
        return panelSays("Opname bewaard - kies 'Laatste opname opnieuw transcriberen' in het menu");
    })) << log().toStdString();
    EXPECT_TRUE(readFile(sinkFile).isEmpty());

    // The menu offers the recording once it is on disk (written beside the offer).
    ASSERT_TRUE(waitFor([&] { return QFileInfo(data + "/laatste-opname.wav").size() > 44; }));
    installModel();
    focusSink();
    ASSERT_TRUE(talvo->waitUntilIdle());
    click(icon->center());
    ASSERT_TRUE(waitFor([&] { return menuFrame().has_value(); }));
    ASSERT_TRUE(talvo->waitUntilIdle());
    const QString artifacts = qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/artifacts";
    QDir().mkpath(artifacts);
    runTool("import", {"-window", "root", artifacts + "/menu-recording-kept.png"});
    // Up from no choice starts at the bottom: Stop Talvo, Over, Feedback, Start bij
    // inloggen, Instellingen, Muziek dempen, Sneltoets, Geschiedenis, and then the item
    // wanted.
    for (int i = 0; i < 9; ++i) key(kUp);
    key(kReturn);

    ASSERT_TRUE(waitFor([&] { return readFile(sinkFile) == "Later herkend."; }, 20s))
        << readFile(sinkFile).toStdString() << log().toStdString();
    EXPECT_TRUE(log().contains("Laatste opname opnieuw: "));
    EXPECT_EQ(cloud.requests(), 0);
}

}  // namespace
