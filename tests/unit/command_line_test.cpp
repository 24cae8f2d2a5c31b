// The command line: what each argument list asks, the exit statuses and texts of what
// needs no display, and commands reaching a running Talvo over its real socket.
#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#include "TalvoProcess.h"

#include "base/AppInfo.h"
#include "base/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <vector>

using namespace talvo;
using Action = CommandLine::Action;

namespace {

TEST(CommandLineTest, EachArgumentListAsksOneThing) {
    struct ParseCase {
        QStringList arguments;
        CommandLine expected;
    };
    const ParseCase cases[] = {
        {{}, {Action::RunTray, InstanceCommand::Show, {}}},
        {{"--help"}, {Action::Help, InstanceCommand::Show, {}}},
        {{"-h"}, {Action::Help, InstanceCommand::Show, {}}},
        {{"--version"}, {Action::Version, InstanceCommand::Show, {}}},
        {{"--toggle"}, {Action::Send, InstanceCommand::Toggle, {}}},
        {{"--cancel"}, {Action::Send, InstanceCommand::Cancel, {}}},
        {{"--paste-again"}, {Action::Send, InstanceCommand::PasteAgain, {}}},
        {{"--Toggle"}, {Action::Wrong, InstanceCommand::Show, "--Toggle"}},
        {{"toggle"}, {Action::Wrong, InstanceCommand::Show, "toggle"}},
        {{"-v"}, {Action::Wrong, InstanceCommand::Show, "-v"}},
        {{""}, {Action::Wrong, InstanceCommand::Show, ""}},
        // None of the options combine: the first one too many is the wrong one.
        {{"--toggle", "--cancel"}, {Action::Wrong, InstanceCommand::Show, "--cancel"}},
        {{"--help", "x"}, {Action::Wrong, InstanceCommand::Show, "x"}},
        {{"--nonsense", "--help"}, {Action::Wrong, InstanceCommand::Show, "--nonsense"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(CommandLine::parse(c.arguments), c.expected);
    }
}

class RunWithoutDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = qEnvironmentVariable("TALVO_TEST_TMP") + "/r";
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("XDG_RUNTIME_DIR");
        setInterfaceLanguage(QStringLiteral("nl"));
    }

    std::optional<int> run(const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return runWithoutDisplay(CommandLine::parse(arguments), folder, outStream, errStream);
    }

    QString runtime;
    const QString folder = QStringLiteral("/home/u/.local/share/Talvo");
    QString out, err;
};

TEST_F(RunWithoutDisplayTest, HelpVersionAndWrongUsagePrintAndEnd) {
    EXPECT_EQ(run({}), std::nullopt);
    EXPECT_TRUE(out.isEmpty() && err.isEmpty());

    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out, QStringLiteral("talvo %1\n").arg(kAppVersion));
    EXPECT_TRUE(err.isEmpty());

    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_TRUE(out.startsWith("Usage: talvo [OPTION]\n")) << out.toStdString();
    for (const char* option : {"--toggle", "--cancel", "--paste-again", "--version", "--help"})
        EXPECT_TRUE(out.contains(option)) << option;
    EXPECT_TRUE(err.isEmpty());
    const QString usage = out;

    EXPECT_EQ(run({"--frobnicate"}), 2);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(err, "talvo: unknown option '--frobnicate'\n" + usage);

    setInterfaceLanguage(QStringLiteral("nl"));
    EXPECT_EQ(run({"--toggle", "--toggle"}), 2);
    EXPECT_TRUE(err.startsWith("talvo: onbekende optie '--toggle'\nGebruik: talvo [OPTIE]\n")) << err.toStdString();
}

TEST_F(RunWithoutDisplayTest, CommandsReachTheRunningTalvoOrEndInAnError) {
    EXPECT_EQ(run({"--toggle"}), 1);
    EXPECT_EQ(err, "talvo: er draait geen Talvo om dit aan door te geven\n");
    EXPECT_TRUE(out.isEmpty());

    SingleInstance running(folder);
    ASSERT_TRUE(running.acquire());
    EXPECT_EQ(run({"--cancel"}), 1) << "holding the lock is not listening";

    std::vector<InstanceCommand> received;
    running.listen([&](InstanceCommand command) { received.push_back(command); });
    const std::vector<InstanceCommand> sent{InstanceCommand::Toggle, InstanceCommand::Cancel,
                                            InstanceCommand::PasteAgain, InstanceCommand::Toggle};
    for (const char* option : {"--toggle", "--cancel", "--paste-again", "--toggle"}) {
        const std::size_t before = received.size();
        EXPECT_EQ(run({option}), 0) << option;
        EXPECT_TRUE(err.isEmpty() && out.isEmpty());
        EXPECT_TRUE(test::waitFor([&] {
            QCoreApplication::processEvents();
            return received.size() > before;
        })) << option;
    }
    EXPECT_EQ(received, sent);
    // A second start without options still only knocks.
    ASSERT_TRUE(SingleInstance(folder).knock());
    EXPECT_TRUE(test::waitFor([&] {
        QCoreApplication::processEvents();
        return received.size() == sent.size() + 1;
    }));
    EXPECT_EQ(received.back(), InstanceCommand::Show);
}

}  // namespace
