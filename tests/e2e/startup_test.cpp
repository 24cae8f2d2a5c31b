// The real talvo binary on a real X server with a real Secret Service.
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>

using namespace talvo::test;
using json = nlohmann::json;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        home = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/home-") +
               QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(home);
        data = home + QStringLiteral("/.local/share/Talvo");
    }

    // An empty HOME with no XDG_DATA_HOME: the data folder goes to ~/.local/share.
    QStringList env() const { return {QStringLiteral("HOME=") + home, QStringLiteral("XDG_DATA_HOME")}; }

    static QString secretTool(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral("secret-tool"), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static QString storedOpenAIKey() {
        return secretTool({"lookup", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
    }

    QString home;
    QString data;
};

TEST_F(StartupTest, FirstStartMakesPrivateFolderAndTemplateSecondStartChangesNothing) {
    {
        TalvoProcess talvo(env());
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(data + "/config.json"); }));
        ASSERT_TRUE(talvo.waitUntilIdle());
        EXPECT_EQ(talvo.stop(SIGTERM), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QByteArray first = readFile(data + "/config.json");
    const json obj = json::parse(first.toStdString());
    EXPECT_EQ(obj.size(), 11u);
    EXPECT_EQ(obj["app_language"], "nl");
    // Readable by another parser than ours.
    EXPECT_EQ(
        QProcess::execute("python3", {"-c", "import json,sys; json.load(open(sys.argv[1]))", data + "/config.json"}),
        0);
    const QDateTime firstModified = QFileInfo(data + "/config.json").lastModified();

    {
        TalvoProcess talvo(env());
        ASSERT_TRUE(talvo.waitUntilIdle());
        EXPECT_EQ(talvo.stop(SIGINT), 0);
    }
    EXPECT_EQ(readFile(data + "/config.json"), first);
    EXPECT_EQ(QFileInfo(data + "/config.json").lastModified(), firstModified);
    EXPECT_EQ(QDir(data).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"config.json"});
}

TEST_F(StartupTest, KeyInTheFileMovesIntoTheSecretService) {
    secretTool({"clear", "service", "nl.talvo.Talvo", "account", "openai_api_key"});
    QDir().mkpath(data);
    writeFile(data + "/config.json", "{\"openai_api_key\": \"  sk-test-123\\n\", \"engine\": \"openai\"}");
    {
        TalvoProcess talvo(env());
        ASSERT_TRUE(waitFor([&] { return readFile(data + "/app.log").contains("API-sleutel verplaatst"); }));
        EXPECT_EQ(talvo.stop(SIGTERM), 0);
    }
    EXPECT_EQ(storedOpenAIKey(), "sk-test-123");
    const json obj = json::parse(readFile(data + "/config.json").toStdString());
    EXPECT_EQ(obj["openai_api_key"], "");
    EXPECT_EQ(obj["engine"], "openai");
    EXPECT_TRUE(readFile(data + "/app.log").endsWith(" API-sleutel verplaatst naar de Sleutelhanger\n"));
    EXPECT_FALSE(readFile(data + "/app.log").contains("sk-test"));
}

TEST_F(StartupTest, ADifferentStoredKeyIsNeverOverwritten) {
    secretTool({"store", "--label=Talvo", "service", "nl.talvo.Talvo", "account", "openai_api_key"}, "sk-stored");
    QDir().mkpath(data);
    const QByteArray file = "{\"openai_api_key\": \"sk-file\"}";
    writeFile(data + "/config.json", file);
    {
        TalvoProcess talvo(env());
        ASSERT_TRUE(talvo.waitUntilIdle());
        EXPECT_EQ(talvo.stop(SIGTERM), 0);
    }
    EXPECT_EQ(storedOpenAIKey(), "sk-stored");
    EXPECT_EQ(readFile(data + "/config.json"), file);
    EXPECT_FALSE(QFileInfo::exists(data + "/app.log"));
}

TEST_F(StartupTest, ASecondStartLetsTheRunningOneShowItselfAndEnds) {
    TalvoProcess running(env());
    ASSERT_TRUE(running.waitUntilIdle());
    const auto messagePanelShown = [] {
        const std::vector<QRect> frames = windowFrames(R"(\("talvo" "Talvo"\))");
        return std::any_of(frames.begin(), frames.end(), isMessagePanelFrame);
    };
    EXPECT_FALSE(messagePanelShown());

    TalvoProcess second(env());
    ASSERT_TRUE(waitFor([&] { return !second.running(); }));
    EXPECT_EQ(second.stop(SIGTERM), 0);
    EXPECT_TRUE(waitFor(messagePanelShown));
    EXPECT_TRUE(running.running());
    EXPECT_TRUE(readFile(data + "/app.log").endsWith(" Talvo draait al; deze tweede start stopt\n"));
    EXPECT_EQ(running.stop(SIGTERM), 0);

    // Once it has gone, the next start is the running one.
    TalvoProcess next(env());
    ASSERT_TRUE(next.waitUntilIdle());
    EXPECT_EQ(next.stop(SIGTERM), 0);
}

// Without any display the options still answer, and the tray program says why it cannot
// start instead of aborting.
TEST_F(StartupTest, WithoutADisplayOptionsAnswerAndTheTrayProgramExplains) {
    struct Run {
        int status;
        QByteArray out, err;
    };
    const auto runTalvo = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("HOME", home);
        environment.remove("XDG_DATA_HOME");
        p.setProcessEnvironment(environment);
        p.start(TalvoProcess::binaryPath(), args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no crash, no abort";
        return Run{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };

    const Run version = runTalvo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("talvo ")) << version.out.toStdString();
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

    const Run help = runTalvo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--toggle"));

    const Run wrong = runTalvo({"--verbose"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.contains("'--verbose'")) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.out.isEmpty());

    const Run toggle = runTalvo({"--toggle"});
    EXPECT_EQ(toggle.status, 1);
    EXPECT_TRUE(toggle.err.contains("geen Talvo")) << toggle.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data)) << "the options leave no files behind";

    const Run tray = runTalvo({});
    EXPECT_EQ(tray.status, 1);
    EXPECT_EQ(tray.err, "talvo: Talvo heeft een X11-bureaublad nodig (DISPLAY is niet gezet)\n");
    EXPECT_TRUE(readFile(data + "/app.log").endsWith(" Geen X11-beeldscherm (DISPLAY is niet gezet); Talvo stopt\n"));
}

}  // namespace
