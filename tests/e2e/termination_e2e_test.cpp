// Ending Talvo with SIGTERM or SIGINT at any moment: the real talvo with a tray host, a
// real PulseAudio whose sink volume is ducked while recording, a whisper-cli stand-in
// that never finishes and a model server that sends slowly. Each state is reached by
// waiting for what shows it (a log line, a window), then the signal must end Talvo
// with status 0 within 2 s and the sink's volume as it was. Under the sanitizer build
// a report would end the program with another status.
#include "FakeTranscriptionServer.h"
#include "LocalHttpServer.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <atomic>
#include <climits>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRightSuper = 134;  // the default hotkey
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

void key(int code) { ASSERT_EQ(run(tool("xtest-key"), {QString::number(code), "tap"}), 0); }

QByteArray sinkVolume() {
    QByteArray volume;
    run("pactl", {"get-sink-volume", "speakers"}, &volume);
    return volume;
}

// The id of a mapped window whose name matches, or empty.
QString shownWindow(const char* name) {
    QByteArray ids;
    if (run("xdotool", {"search", "--onlyvisible", "--name", name}, &ids) != 0) return {};
    return QString::fromLatin1(ids.trimmed().split('\n').first());
}

// Whether the process is gone (not even a zombie).
bool gone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    return stat.readAll().contains(") Z ");
}

struct Scenario {
    const char* name;
    int signal;
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

class TerminationE2ETest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        tmp = qEnvironmentVariable("TALVO_TEST_TMP") + "/" +
              QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace('/', '-');
        data = tmp + "/data/Talvo";
        QDir().mkpath(data);
        speech = qEnvironmentVariable("TALVO_TEST_TMP") + "/speech.wav";
        if (!QFileInfo::exists(speech)) {
            ASSERT_EQ(run("espeak-ng", {"-v", "nl", "-w", speech, "Dit is een test van het dicteren."}), 0);
        }
        run("secret-tool", {"clear", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
        run("pactl", {"set-sink-volume", "speakers", "50%"});

        // A model that arrives at 64 KiB per 20 ms: a download that runs for minutes.
        models.server().Get("/model.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1500000000, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         static const std::string block(65536, '\0');
                                         if (quit.load()) return false;
                                         std::this_thread::sleep_for(20ms);
                                         return sink.write(block.data(), block.size());
                                     });
        });
        models.start();
    }
    void TearDown() override {
        if (stoppedServer > 0) ::kill(stoppedServer, SIGCONT);
        talvo.reset();
        quit.store(true);
        models.stop();
        if (savedBinary) qputenv("TALVO_TEST_TALVO", *savedBinary);
    }

    void writeConfig(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json cfg = {{"app_language", "en"},
                              {"engine", "auto"},
                              {"provider", "openai"},
                              {"openai_base_url", cloud.baseURL().toStdString()},
                              {"model_url", models.url("/model.bin").toStdString()},
                              {"hotkey", "rechter-command"},
                              {"duck_enabled", true},
                              {"duck_volume", 0.08}};
        cfg.update(extra);
        writeFile(data + "/config.json", QByteArray::fromStdString(cfg.dump(2)));
    }
    // A whisper-cli in the data folder that notes its pid and never finishes, beside a
    // full-sized model (or none, for the offer to download one). A talvo beside a bundled whisper-cli would run that
    // one, so a copy of the binary is started from a folder without one.
    void installHangingEngine(bool withModel = true) {
        QDir().mkpath(tmp + "/bin");
        const QString copy = tmp + "/bin/talvo";
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(TalvoProcess::binaryPath(), copy));
        savedBinary = qgetenv("TALVO_TEST_TALVO");
        qputenv("TALVO_TEST_TALVO", QFile::encodeName(copy));
        QDir().mkpath(data + "/bin");
        writeFile(data + "/bin/whisper-cli",
                  "#!/bin/sh\necho $$ > '" + QFile::encodeName(tmp) + "/whisper.pid'\nexec sleep 600\n");
        QFile::setPermissions(data + "/bin/whisper-cli",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!withModel) return;
        QDir().mkpath(data + "/models");
        QFile model(data + "/models/ggml-large-v3-turbo.bin");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(1500000000));  // sparse
    }
    void startTalvo() {
        talvo = std::make_unique<TalvoProcess>(QStringList{"XDG_DATA_HOME=" + tmp + "/data"});
        ASSERT_TRUE(talvo->waitUntilIdle());
    }
    void dictate() {
        key(kRightSuper);
        ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
        key(kRightSuper);
    }
    QByteArray log() { return readFile(data + "/app.log"); }
    bool logHas(const char* text) {
        return waitFor([&] { return log().contains(text); }, 20s);
    }
    bool offerShown() {
        return waitFor([&] { return !shownWindow("^Offline model$").isEmpty(); }, 20s);
    }

    // The signal ends Talvo with 0 within 2 s, the music as loud as before.
    void expectCleanExit() {
        const auto started = std::chrono::steady_clock::now();
        const int status = talvo->stop(GetParam().signal, 10s);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(status, 0) << log().toStdString();
        EXPECT_LT(took, 2s);
        EXPECT_TRUE(sinkVolume().contains(" 50%")) << sinkVolume().toStdString();
    }

    FakeTranscriptionServer cloud;
    LocalHttpServer models;
    std::atomic<bool> quit{false};
    QString tmp, data, speech;
    std::unique_ptr<TalvoProcess> talvo;
    std::optional<QByteArray> savedBinary;
    pid_t stoppedServer = 0;
};

TEST_P(TerminationE2ETest, Idle) {
    writeConfig();
    startTalvo();
    expectCleanExit();
}

TEST_P(TerminationE2ETest, Recording) {
    writeConfig();
    startTalvo();
    key(kRightSuper);
    ASSERT_TRUE(waitFor([] { return sinkVolume().contains(" 8%"); })) << sinkVolume().toStdString();
    expectCleanExit();
}

TEST_P(TerminationE2ETest, RecordingWithTheSoundServerHung) {
    writeConfig();
    startTalvo();
    key(kRightSuper);
    ASSERT_TRUE(waitFor([] { return sinkVolume().contains(" 8%"); })) << sinkVolume().toStdString();
    stoppedServer = static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID"));
    ASSERT_GT(stoppedServer, 0);
    ASSERT_EQ(::kill(stoppedServer, SIGSTOP), 0);
    // The music cannot come back through a server that does not answer; Talvo waits for
    // it a moment and still ends in time.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(talvo->stop(GetParam().signal, 10s), 0) << log().toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    ASSERT_EQ(::kill(std::exchange(stoppedServer, 0), SIGCONT), 0);
    EXPECT_TRUE(log().contains("Volume bij het afsluiten niet teruggezet")) << log().toStdString();
}

TEST_P(TerminationE2ETest, TranscribingWithAnEngineThatNeverFinishes) {
    writeConfig({{"engine", "local"}});
    installHangingEngine();
    startTalvo();
    dictate();
    const QString pidFile = tmp + "/whisper.pid";
    ASSERT_TRUE(waitFor([&] { return readFile(pidFile).trimmed().toInt() > 0; }, 20s)) << log().toStdString();
    const pid_t whisper = readFile(pidFile).trimmed().toInt();
    expectCleanExit();
    // Nothing Talvo started is left behind.
    EXPECT_TRUE(waitFor([&] { return gone(whisper); }, 5s));
}

TEST_P(TerminationE2ETest, OfferWindowOpen) {
    writeConfig();
    installHangingEngine(false);
    startTalvo();
    dictate();
    ASSERT_TRUE(offerShown()) << log().toStdString();
    expectCleanExit();
}

TEST_P(TerminationE2ETest, Downloading) {
    writeConfig();
    installHangingEngine(false);
    startTalvo();
    dictate();
    ASSERT_TRUE(offerShown()) << log().toStdString();
    const QString offer = shownWindow("^Offline model$");
    run("xdotool", {"mousemove", "--window", offer, "20", "20"});
    run("xdotool", {"windowfocus", "--sync", offer});
    key(kReturn);  // the offer's default button: Download
    ASSERT_TRUE(logHas("Model-download gestart van ")) << log().toStdString();
    expectCleanExit();
}

TEST_P(TerminationE2ETest, SettingsOpen) {
    writeConfig();
    startTalvo();
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); })) << log().toStdString();
    run("xdotool",
        {"mousemove", QString::number(icon->center().x()), QString::number(icon->center().y()), "click", "1"});
    ASSERT_TRUE(waitFor([] { return menuFrame().has_value(); }));
    ASSERT_TRUE(talvo->waitUntilIdle());
    // Up from no choice starts at the bottom: Quit, About, Feedback, Start at login, Settings.
    for (int i = 0; i < 5; ++i) key(kUp);
    key(kReturn);
    ASSERT_TRUE(waitFor([] { return !shownWindow("^Talvo Settings$").isEmpty(); }, 20s)) << log().toStdString();
    expectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationE2ETest,
                         ::testing::Values(Scenario{"Sigterm", SIGTERM}, Scenario{"Sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

}  // namespace
