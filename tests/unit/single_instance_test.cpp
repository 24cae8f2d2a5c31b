// One Talvo per data folder: the lock and the knock of a second start, on real files and
// a real local socket in the runtime folder.
#include "app/SingleInstance.h"

#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace talvo;
using talvo::test::waitFor;
using talvo::test::writeFile;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: a local socket's path has room for about 100 bytes.
        static int n = 0;
        runtime = qEnvironmentVariable("TALVO_TEST_TMP") + "/r" + QString::number(++n);
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    QString runtime;
    const QString folder = QStringLiteral("/home/u/.local/share/Talvo");
};

TEST_F(SingleInstanceTest, OneHolderPerDataFolderUntilItGoes) {
    auto first = std::make_unique<SingleInstance>(folder);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "asking again keeps the lock";
    EXPECT_EQ(QFileInfo(first->lockPath()).path(), runtime);
    EXPECT_TRUE(QFileInfo(first->lockPath()).fileName().startsWith(QString("talvo-%1-").arg(::getuid())));

    SingleInstance second(folder + "/");  // the same folder, written differently
    EXPECT_FALSE(second.acquire());
    SingleInstance other(QStringLiteral("/home/v/.local/share/Talvo"));
    EXPECT_TRUE(other.acquire());
    EXPECT_NE(other.lockPath(), first->lockPath());

    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceTest, AKnockReachesTheRunningOneEvenOverAStaleSocket) {
    SingleInstance running(folder);
    ASSERT_TRUE(running.acquire());
    SingleInstance again(folder);
    EXPECT_FALSE(again.knock()) << "nobody listens yet";

    // What a Talvo that was killed leaves behind.
    writeFile(running.socketPath(), "stale");
    int knocks = 0;
    running.listen([&](InstanceCommand command) { knocks += command == InstanceCommand::Show ? 1 : 100; });
    ASSERT_TRUE(again.knock());
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return knocks == 1;
    }));
    ASSERT_TRUE(again.knock());
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return knocks == 2;
    }));
}

TEST_F(SingleInstanceTest, AnUnusableLockNeverKeepsTalvoFromStarting) {
    SingleInstance instance(folder);
    // A folder where the lock file should be: it cannot be opened, so there is no guard.
    QDir().mkpath(instance.lockPath());
    EXPECT_TRUE(instance.acquire());
    SingleInstance second(folder);
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheTemporaryFolderIsUsed) {
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance instance(folder);
    EXPECT_EQ(QFileInfo(instance.lockPath()).path(), QDir::tempPath());
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(QFileInfo(SingleInstance(folder).lockPath()).path(), QDir::tempPath());
}

}  // namespace
