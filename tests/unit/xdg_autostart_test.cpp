// The autostart entry in the test's private config folder.
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programs.isValid());
        QFile::remove(XdgAutostartLoginItem::entryPath());
    }
    QString makeProgram(const QString& name) {
        const QString path = programs.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QTemporaryDir programs;
};

TEST_F(XdgAutostartTest, LivesInTheConfigHomeAndFallsBackToDotConfig) {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartLoginItem::entryPath(), configHome + "/autostart/talvo.desktop");
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(XdgAutostartLoginItem::entryPath(), QDir::homePath() + "/.config/autostart/talvo.desktop");
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
}

TEST_F(XdgAutostartTest, ProgramsWithAnyPrintableNameRoundTrip) {
    for (const QString name : {"talvo", "my talvo", "tal\"vo", "t$a`l\\v%o", "tälvo 'x'"}) {
        SCOPED_TRACE(name.toStdString());
        const QString program = makeProgram(name);
        XdgAutostartLoginItem item(program);
        EXPECT_FALSE(item.isEnabled());
        ASSERT_FALSE(item.registerItem());
        EXPECT_TRUE(item.isEnabled());
        // Another program's entry is not ours.
        EXPECT_FALSE(XdgAutostartLoginItem(makeProgram("other")).isEnabled());
        ASSERT_FALSE(item.unregisterItem());
        EXPECT_FALSE(QFile::exists(XdgAutostartLoginItem::entryPath()));
        EXPECT_FALSE(item.isEnabled());
    }
}

TEST_F(XdgAutostartTest, AnEntryTheUserDisabledCountsAsOff) {
    const QString program = makeProgram("talvo");
    XdgAutostartLoginItem item(program);
    ASSERT_FALSE(item.registerItem());
    QFile f(XdgAutostartLoginItem::entryPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_FALSE(item.isEnabled());
}

TEST_F(XdgAutostartTest, APathThatCannotBeWrittenIsRefusedNotMangled) {
    XdgAutostartLoginItem item(programs.path() + "/tal\nvo");
    const auto error = item.registerItem();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "Talvo");
    EXPECT_FALSE(error->localizedDescription.isEmpty());
    EXPECT_FALSE(QFile::exists(XdgAutostartLoginItem::entryPath()));
}

TEST_F(XdgAutostartTest, AnUnwritableFolderIsReportedAndLeavesItOff) {
    // Root writes through any mode bits: a plain file where the folder belongs stops it.
    const QString folder = QFileInfo(XdgAutostartLoginItem::entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItem item(makeProgram("talvo"));
    const auto error = item.registerItem();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription.contains(folder)) << error->localizedDescription.toStdString();
    EXPECT_FALSE(item.isEnabled());
    QFile::remove(folder);
}

}  // namespace
