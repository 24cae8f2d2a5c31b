// config.json as it may be found on a user's disk: not a regular file, far too large,
// nested too deep, empty; and a data folder that is full or read-only. Nothing may hang,
// crash or lose the file, and a write that fails says so.
#include "FakeSecretStore.h"
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/Language.h"
#include "config/Keychain.h"
#include "config/Settings.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

QByteArray nested(int depth, const QByteArray& inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override { paths = test::useFreshDataFolder(); }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }

    Settings& load() {
        settings = std::make_unique<Settings>(paths.config, keychain);
        notSaved = std::make_unique<QSignalSpy>(settings.get(), &Settings::notSaved);
        settings->load();
        return *settings;
    }
    QString lastReason() const { return notSaved->isEmpty() ? QString() : notSaved->last().at(0).toString(); }

    Paths paths;
    test::FakeSecretStore store;
    Keychain keychain{store};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QSignalSpy> notSaved;
};

TEST_F(SettingsFilesTest, WhatIsNotARegularSmallFileIsNeitherReadNorReplaced) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO (opening it must not wait for a writer)",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "config.json is geen gewoon bestand"},
        {"a symbolic link to /dev/zero",
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
         "config.json is geen gewoon bestand"},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
         "config.json is geen gewoon bestand"},
        {"2 MB of settings",
         [](const QString& path) { writeFile(path, "{\"vocabulary\": \"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}"); },
         "config.json is te groot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.make(paths.config);
        const QFileInfo before(paths.config);
        Settings& s = load();
        EXPECT_EQ(s.config(), Config{});
        EXPECT_FALSE(s.update(QStringLiteral("engine"), QStringLiteral("local")));
        EXPECT_EQ(lastReason(), QString::fromUtf8(c.reason));
        // The thing is still there, as it was.
        const QFileInfo after(paths.config);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_FALSE(QFileInfo::exists(paths.config + QStringLiteral(".corrupt")));
    }
}

TEST_F(SettingsFilesTest, NestingBeyondTheLimitIsACorruptFileAndASaveReplacesItSafely) {
    const QByteArray cases[] = {
        nested(100000),                                                      // at the top
        "{\"engine\": \"local\", \"extra\": " + nested(100000, "{}") + "}",  // inside an unknown member
    };
    for (const QByteArray& bytes : cases) {
        SetUp();
        writeFile(paths.config, bytes);
        Settings& s = load();
        EXPECT_EQ(s.config(), Config{});
        ASSERT_TRUE(s.update(QStringLiteral("duck_enabled"), false));
        EXPECT_EQ(readFile(paths.config + QStringLiteral(".corrupt")), bytes);
        EXPECT_EQ(readFile(paths.config), "{\n  \"duck_enabled\": false\n}\n");
    }
    // Nesting a settings file may really have is read as before.
    SetUp();
    writeFile(paths.config, "{\"engine\": \"local\", \"extra\": " + nested(40) + "}");
    EXPECT_EQ(load().config().engine, "local");
}

TEST_F(SettingsFilesTest, AnEmptyFileGivesTheDefaultsAndIsKeptAsCorrupt) {
    writeFile(paths.config, QByteArray());
    Settings& s = load();
    EXPECT_EQ(s.config(), Config{});
    ASSERT_TRUE(s.update(QStringLiteral("engine"), QStringLiteral("local")));
    EXPECT_TRUE(QFileInfo::exists(paths.config + QStringLiteral(".corrupt")));
    EXPECT_EQ(s.config().engine, "local");
}

// A tmpfs of our own over the data folder, in a mount namespace of this process only.
class SmallDataFolderTest : public SettingsFilesTest {
protected:
    void SetUp() override {
        SettingsFilesTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
        static const bool isolated =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ASSERT_TRUE(isolated) << std::strerror(errno);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(paths.dataFolder).constData(), "tmpfs", 0, "size=64k,mode=0700"),
                  0)
            << std::strerror(errno);
        writeFile(paths.config, "{\n  \"engine\": \"auto\",\n  \"vocabulary\": \"Talvo\"\n}\n");
        original = readFile(paths.config);
    }
    void TearDown() override {
        settings.reset();
        ::umount2(QFile::encodeName(paths.dataFolder).constData(), MNT_DETACH);
        SettingsFilesTest::TearDown();
    }

public:
    void fill() const {
        QFile filler(paths.dataFolder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    void makeReadOnly() const {
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(paths.dataFolder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                          "size=64k,mode=0700"),
                  0)
            << std::strerror(errno);
    }

protected:
    QByteArray original;
};

TEST_F(SmallDataFolderTest, AFullOrReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    struct Case {
        const char* name;
        void (SmallDataFolderTest::*prepare)() const;
        const char* nl;
        const char* en;
    };
    const Case cases[] = {
        {"full", &SmallDataFolderTest::fill, "de schijf is vol", "the disk is full"},
        {"read-only", &SmallDataFolderTest::makeReadOnly, "de map is alleen-lezen", "the folder is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "full") {
            TearDown();
            SetUp();
        }
        Settings& s = load();
        (this->*c.prepare)();
        SettingsEdit edit;
        edit.appLanguage = QStringLiteral("en");
        edit.provider = QStringLiteral("openai");
        edit.model = QStringLiteral("whisper-1");
        edit.engine = QStringLiteral("local");
        edit.vocabulary = QString(3000, QLatin1Char('v'));
        edit.apiKey = QStringLiteral("sk-never-stored-1234");
        EXPECT_EQ(talvo::test::saved(s, edit), Settings::SaveResult::NotWritten);
        EXPECT_EQ(lastReason(), QString::fromUtf8(c.nl));
        EXPECT_EQ(readFile(paths.config), original);
        EXPECT_EQ(s.config().engine, "auto");
        // Nothing of a failed Save is half stored.
        EXPECT_TRUE(store.items.empty());
        EXPECT_EQ(interfaceLanguage(), "nl");

        setInterfaceLanguage(QStringLiteral("en"));
        EXPECT_FALSE(s.update(QStringLiteral("duck_enabled"), false));
        EXPECT_EQ(lastReason(), QString::fromUtf8(c.en));
        EXPECT_EQ(readFile(paths.config), original);
        setInterfaceLanguage(QStringLiteral("nl"));
    }
}

}  // namespace
