// Keeping the recording when laatste-opname.wav cannot be written: a small tmpfs of the
// test's own over the data folder (in a mount namespace of this process only), full or
// read-only. The user is told, no older recording stays under the name, and the local
// engine reads the current recording from an owner-only copy in the runtime folder that
// goes after use.
#include "AppHarness.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "dictation/Dictation.h"
#include "dictation/KeptRecording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

class SmallDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
        static const bool isolated =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ASSERT_TRUE(isolated) << std::strerror(errno);
        folder = h.paths.dataFolder;
        QDir().mkpath(folder);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k,mode=0700"), 0)
            << std::strerror(errno);
        mounted = true;
        runtime = QFileInfo(folder).absolutePath() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // An older recording, as a previous dictation left it.
        writeFile(h.paths.lastRecording, older);
    }
    void TearDown() override {
        h.app.reset();
        if (mounted) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        if (mounted) qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

public:
    void fill() const {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    void makeReadOnly() const {
        // A file open for writing makes the remount busy: the log's writer appends to
        // app.log in this folder on its own thread.
        appLogFlush();
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                          "size=256k,mode=0700"),
                  0)
            << std::strerror(errno);
    }

protected:
    QStringList runtimeFiles() const { return QDir(runtime).entryList(QDir::Files); }

    test::AppHarness h;
    QString folder, runtime;
    QByteArray savedRuntime;
    bool mounted = false;
    const QByteArray older = QByteArray("RIFF-older-recording");
};

TEST_F(SmallDataFolder, AWritableFolderKeepsTheRecordingUnderItsName) {
    // In pieces, as a recording comes from the recorder: the file holds them in order.
    const ByteChunks wav(std::vector<QByteArray>{QByteArray(44, 'h'), QByteArray(60000, 'w'), QByteArray(40000, 'v')});
    const KeptRecording kept = keepRecording(wav, h.paths.lastRecording, runtime);
    EXPECT_EQ(kept.path, h.paths.lastRecording);
    EXPECT_TRUE(kept.failure.isEmpty());
    EXPECT_EQ(kept.temporary, nullptr);
    EXPECT_EQ(readFile(h.paths.lastRecording), wav.joined());
    EXPECT_TRUE(runtimeFiles().isEmpty());
}

TEST_F(SmallDataFolder, AFullOrReadOnlyFolderGivesAnOwnerOnlyCopyThatGoesAfterUse) {
    struct Case {
        const char* name;
        void (SmallDataFolder::*prepare)() const;
        const char* reason;
    };
    // Larger than what is left of the folder, smaller than the folder.
    const QByteArray wav(160000, 'n');
    for (const Case& c : {Case{"full", &SmallDataFolder::fill, "the disk is full"},
                          Case{"read-only", &SmallDataFolder::makeReadOnly, "the folder is read-only"}}) {
        SCOPED_TRACE(c.name);
        setInterfaceLanguage(QStringLiteral("en"));
        (this->*c.prepare)();
        KeptRecording kept = keepRecording(ByteChunks(wav), h.paths.lastRecording, runtime);
        EXPECT_EQ(kept.failure, QString::fromLatin1(c.reason));
        // The older recording stays only where the folder cannot be changed at all.
        if (std::string(c.name) == "full") {
            EXPECT_FALSE(QFileInfo::exists(h.paths.lastRecording));
        }
        EXPECT_NE(readFile(h.paths.lastRecording), wav);
        ASSERT_TRUE(kept.path.startsWith(runtime + QLatin1Char('/'))) << kept.path.toStdString();
        EXPECT_EQ(readFile(kept.path), wav);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(kept.path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const QString copy = kept.path;
        kept = KeptRecording{};
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(runtimeFiles().isEmpty());
        // The next case starts from a writable, emptied folder again.
        ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT, "size=256k,mode=0700");
        QFile::remove(folder + QStringLiteral("/filler"));
        writeFile(h.paths.lastRecording, older);
    }
}

// The whole way: a dictation on a full disk tells the user and transcribes the new
// recording, not the older file.
TEST_F(SmallDataFolder, ADictationOnAFullDiskSaysSoAndTranscribesTheNewRecording) {
    h.writeConfig(R"({"engine": "local", "app_language": "en"})");
    std::vector<std::function<void()>> work;
    QString seenPath;
    QByteArray seenBytes;
    TranscriptionEngines engines = test::enginesThatNeverFinish();
    engines.local = [&](const QString& path, const Config&) -> TextResult {
        seenPath = path;
        seenBytes = readFile(path);
        return QStringLiteral("nieuw");
    };
    engines.background = [&](std::function<void()> w) { work.push_back(std::move(w)); };
    h.launch(std::move(engines));
    std::vector<QString> notices;
    QObject::connect(&h.app->dictation(), &Dictation::notice,
                     [&](const QString& text, double) { notices.push_back(text); });
    fill();

    Dictation& d = h.app->dictation();
    d.toggle();
    ASSERT_TRUE(d.isRecording());
    h.platform.audioInput.feed(3.0, 0.5f);
    h.platform.mainQueue.runPending();
    d.toggle();

    // Written off the main thread: the notice follows.
    ASSERT_TRUE(h.platform.mainQueue.runUntil([&] { return !notices.empty(); }, 10.0));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "⚠️ The recording could not be kept as laatste-opname.wav: the disk is full");
    EXPECT_FALSE(QFileInfo::exists(h.paths.lastRecording));
    ASSERT_EQ(work.size(), 1u);
    work[0]();
    work.clear();
    h.platform.mainQueue.runPending();
    EXPECT_TRUE(seenPath.startsWith(runtime + QLatin1Char('/'))) << seenPath.toStdString();
    EXPECT_GT(seenBytes.size(), 3 * 32000);  // three seconds of 16 kHz 16-bit audio
    EXPECT_TRUE(runtimeFiles().isEmpty());   // gone once whisper-cli is done with it
}

}  // namespace
