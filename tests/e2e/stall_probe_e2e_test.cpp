// How long the real binary's main thread stalls, as a user would feel it: a window of
// Talvo's is pinged every 50 ms by another X client (StallProbe) through a whole
// dictation started and stopped by `talvo --toggle`, healthy and with a hung service.
// An idle Qt program beside it is pinged the same way: its worst stall is what a loaded
// machine adds by itself, and Talvo may stall no more than 100 ms beyond it: healthy, with
// the Secret Service or PulseAudio hung (at the start, or while the music goes down), and
// with whisper-cli printing 100 MB.
#include "StallProbe.h"
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <memory>

using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// Beyond the idle program's worst stall.
constexpr long long kBlockedMilliseconds = 100;

QString gdbus(const QStringList& arguments) {
    return runTool(QStringLiteral("gdbus"),
                   QStringList{QStringLiteral("call"), QStringLiteral("--session")} + arguments)
        .trimmed();
}

pid_t keyringPid() {
    const QString reply = gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.freedesktop.secrets"});
    return static_cast<pid_t>(reply.section(QLatin1Char(' '), 1).section(QLatin1Char(','), 0, 0).toInt());
}

class StallProbeE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = qEnvironmentVariable("TALVO_TEST_TMP") + "/" +
              QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = tmp + "/data/Talvo";
        QDir().mkpath(data);
        writeFile(data + "/config.json", R"({"engine": "auto", "provider": "openai"})");
        speech = qEnvironmentVariable("TALVO_TEST_TMP") + "/speech.wav";
        if (!QFileInfo::exists(speech)) {
            ASSERT_EQ(run("espeak-ng", {"-v", "nl", "-w", speech, "Dit is een test van het dicteren."}), 0);
        }
        run("secret-tool", {"clear", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
    }
    void TearDown() override {
        for (pid_t pid : stopped) ::kill(pid, SIGCONT);
        probe.reset();
        anchorProbe.reset();
        talvo.reset();
        if (anchor) {
            anchor->kill();
            anchor->waitForFinished();
        }
    }

    int run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp + "/data");
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForStarted(10000)) return -1;
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    void hang(pid_t pid) {
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        stopped.push_back(pid);
    }
    void startTalvo() {
        anchor = std::make_unique<QProcess>();
        anchor->start(qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/text_sink", {tmp + "/sink.txt"});
        ASSERT_TRUE(anchor->waitForStarted());
        std::optional<unsigned long> anchorWindow;
        ASSERT_TRUE(waitFor([&] {
            return (anchorWindow = StallProbe::findWindow(static_cast<pid_t>(anchor->processId()))).has_value();
        }));
        anchorProbe = std::make_unique<StallProbe>(*anchorWindow);

        talvo = std::make_unique<TalvoProcess>(QStringList{"XDG_DATA_HOME=" + tmp + "/data"});
        ASSERT_TRUE(talvo->waitUntilIdle());
        std::optional<unsigned long> window;
        ASSERT_TRUE(waitFor([&] { return (window = StallProbe::findWindow(talvo->pid())).has_value(); }));
        probe = std::make_unique<StallProbe>(*window);
        ASSERT_TRUE(waitFor([&] { return probe->answered() > 0; })) << "the probe's pings are not answered";
    }
    void toggle() { ASSERT_EQ(run(TalvoProcess::binaryPath(), {"--toggle"}), 0); }
    // A second of answers after whatever the application is doing now.
    void waitForAnswers() {
        const int before = probe->answered();
        ASSERT_TRUE(waitFor([&] { return probe->answered() >= before + 20; }, 30s));
    }
    QByteArray log() { return readFile(data + "/app.log"); }
    bool logHas(const char* text) {
        return waitFor([&] { return log().contains(text); }, 30s);
    }
    // Talvo's worst stall beyond the idle program's.
    long long report(const char* what) {
        const long long worst = probe->worstMilliseconds();
        const long long idle = anchorProbe->worstMilliseconds();
        std::printf(
            "stall probe, %s: worst %lld ms, %lld ms after the probe began, over %d pings (an idle Qt program beside "
            "it: %lld ms)\n",
            what, worst, probe->worstStartedMilliseconds(), probe->answered(), idle);
        return worst - idle;
    }

    QString tmp, data, speech;
    std::vector<pid_t> stopped;
    std::unique_ptr<TalvoProcess> talvo;
    std::unique_ptr<StallProbe> probe;
    std::unique_ptr<QProcess> anchor;
    std::unique_ptr<StallProbe> anchorProbe;
};

TEST_F(StallProbeE2ETest, Healthy) {
    startTalvo();
    toggle();
    ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
    toggle();
    ASSERT_TRUE(logHas("Opname gestopt")) << log().toStdString();
    waitForAnswers();
    EXPECT_LT(report("healthy dictation"), kBlockedMilliseconds);
}

TEST_F(StallProbeE2ETest, HungSecretService) {
    ASSERT_EQ(
        run("secret-tool", {"store", "--label", "Talvo", "service", "nl.talvo.Talvo", "account", "openai_api_key"},
            "sk-probe-key"),
        0);
    const pid_t keyring = keyringPid();
    hang(keyring);
    startTalvo();
    toggle();
    ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
    toggle();
    ASSERT_TRUE(logHas("Sleutelring antwoordt niet")) << log().toStdString();
    waitForAnswers();
    EXPECT_LT(report("hung Secret Service"), kBlockedMilliseconds);
    // The look-ups still owed are called off: SIGTERM ends Talvo as usual.
    EXPECT_EQ(talvo->stop(SIGTERM, 10s), 0);
}

TEST_F(StallProbeE2ETest, HungPulseAudio) {
    startTalvo();
    hang(static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID")));
    toggle();
    // The recording shows at once; the microphone error comes at the server's deadline.
    ASSERT_TRUE(logHas("Microfoon niet gestart")) << log().toStdString();
    waitForAnswers();
    EXPECT_LT(report("hung PulseAudio"), kBlockedMilliseconds);
}

TEST_F(StallProbeE2ETest, HungPulseAudioWhileTheMusicGoesDownAndAtTheStop) {
    writeFile(data + "/config.json", R"({"engine": "auto", "provider": "openai", "duck_volume": 0.08})");
    const auto sinkVolume = [] {
        return runTool(QStringLiteral("pactl"), {QStringLiteral("get-sink-volume"), QStringLiteral("speakers")});
    };
    ASSERT_EQ(run("pactl", {"set-sink-volume", "speakers", "50%"}), 0);
    startTalvo();
    toggle();
    // The fade has begun: its remaining steps meet a server that does not answer.
    ASSERT_TRUE(waitFor([&] { return !sinkVolume().contains(QStringLiteral(" 50%")); }, 30s))
        << sinkVolume().toStdString();
    const auto server = static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID"));
    hang(server);
    waitForAnswers();
    EXPECT_LT(report("PulseAudio hung while the music goes down"), kBlockedMilliseconds);

    // The stop press with the server still hung: the recording's end and the music's
    // way back wait for it, the interface does not.
    toggle();
    waitForAnswers();
    waitForAnswers();
    EXPECT_LT(report("PulseAudio hung at the stop press"), kBlockedMilliseconds);

    // Once it answers, the music comes back to where the user had it.
    ASSERT_EQ(::kill(server, SIGCONT), 0);
    stopped.clear();
    EXPECT_TRUE(waitFor([&] { return sinkVolume().contains(QStringLiteral(" 50%")); }, 30s))
        << sinkVolume().toStdString() << log().toStdString();
}

TEST_F(StallProbeE2ETest, WhisperPrinting100MB) {
    // The local engine, run by a copy of the binary in a folder without a bundled
    // whisper-cli, so that the stand-in in the data folder is the one found.
    writeFile(data + "/config.json", R"({"engine": "local"})");
    QDir().mkpath(tmp + "/bin");
    const QString copy = tmp + "/bin/talvo";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(TalvoProcess::binaryPath(), copy));
    const QByteArray savedBinary = qgetenv("TALVO_TEST_TALVO");
    qputenv("TALVO_TEST_TALVO", QFile::encodeName(copy));
    QDir().mkpath(data + "/bin");
    writeFile(data + "/bin/whisper-cli", "#!/bin/sh\nyes 'een regel tekst van whisper' | head -c 104857600\n");
    QFile::setPermissions(data + "/bin/whisper-cli",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(data + "/models");
    {
        QFile model(data + "/models/ggml-large-v3-turbo.bin");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(1500000000));  // sparse
    }
    startTalvo();
    if (savedBinary.isEmpty()) {
        qunsetenv("TALVO_TEST_TALVO");
    } else {
        qputenv("TALVO_TEST_TALVO", savedBinary);
    }
    toggle();
    ASSERT_EQ(run("paplay", {"-d", "micfeed", speech}), 0);
    toggle();
    ASSERT_TRUE(logHas("whisper-cli gestopt: meer dan")) << log().toStdString();
    waitForAnswers();
    EXPECT_LT(report("whisper-cli printing 100 MB"), kBlockedMilliseconds);
}

}  // namespace
