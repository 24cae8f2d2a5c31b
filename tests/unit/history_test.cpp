// The history store on a real folder: retention at the boundary, permissions, an index
// lost or garbled, a folder that cannot be written, and the writes done off the caller's
// thread yet all on the disk at quit.
#include "TestEnv.h"

#include "dictation/History.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

// A WAV of Talvo's shape: a 44-byte header and `seconds` of 16 kHz mono 16-bit samples.
QByteArray wavOf(double seconds, char fill) {
    return QByteArray(44, 'H') + QByteArray(static_cast<qsizetype>(seconds * 32000), fill);
}

HistoryEntry entry(const QString& text, int minute) {
    HistoryEntry e;
    e.time = QDateTime(QDate(2026, 12, 30), QTime(12, minute), QTimeZone::utc());
    e.duration = 1.0;
    e.text = text;
    e.engine = QStringLiteral("OpenAI gpt-4o-transcribe");
    return e;
}

unsigned mode(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

QStringList wavs(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
}

QStringList texts(const History& h) {
    QStringList list;
    for (const HistoryEntry& e : h.entries()) list << (e.failed() ? QStringLiteral("!") + e.error : e.text);
    return list;
}

// What a History announced as not written, once its writer is done and the answers have
// reached the main thread.
struct Failures {
    QStringList reasons;
    explicit Failures(History& h) {
        QObject::connect(&h, &History::writeFailed, [this](const QString& reason) { reasons << reason; });
    }
};

QStringList settle(History& h, const Failures& failures) {
    h.flush();
    QCoreApplication::sendPostedEvents();
    return failures.reasons;
}

struct HistoryTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("history"));
    History history{folder};
    Failures failures{history};

    // Keeps one and waits for its files: the reasons of everything not written so far.
    QStringList keep(const QByteArray& wav, const HistoryEntry& e, std::int64_t limit) {
        history.add(wav, e, limit);
        return settle(history, failures);
    }
};

TEST_F(HistoryTest, KeepsTheNewestNAndPrunesTheOldestWithItsWav) {
    constexpr int kLimit = 3;
    for (int i = 1; i <= kLimit; ++i) {
        ASSERT_EQ(keep(wavOf(0.1, char('0' + i)), entry(QStringLiteral("t%1").arg(i), i), kLimit), QStringList());
    }
    // N: nothing pruned yet.
    EXPECT_EQ(texts(history), (QStringList{"t3", "t2", "t1"}));
    ASSERT_EQ(wavs(folder).size(), kLimit);
    const QString oldest = history.wavPath(history.entries().back().id);
    ASSERT_TRUE(QFileInfo::exists(oldest));

    // N+1: the oldest goes, recording and all.
    ASSERT_EQ(keep(wavOf(0.1, '4'), entry(QStringLiteral("t4"), 4), kLimit), QStringList());
    EXPECT_EQ(texts(history), (QStringList{"t4", "t3", "t2"}));
    EXPECT_EQ(wavs(folder).size(), kLimit);
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_EQ(readFile(history.wavPath(history.entries().front().id)), wavOf(0.1, '4'));

    // What is on disk is what a new start reads.
    History again(folder);
    again.load();
    EXPECT_EQ(again.entries(), history.entries());

    // A smaller limit prunes at the next one; 0 keeps nothing and clears the rest.
    ASSERT_EQ(keep(wavOf(0.1, '5'), entry(QStringLiteral("t5"), 5), 1), QStringList());
    EXPECT_EQ(texts(history), QStringList{"t5"});
    EXPECT_EQ(wavs(folder).size(), 1);
    ASSERT_EQ(keep(wavOf(0.1, '6'), entry(QStringLiteral("t6"), 6), 0), QStringList());
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(wavs(folder).isEmpty());
}

TEST_F(HistoryTest, OffFromTheStartWritesNothing) {
    ASSERT_EQ(keep(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 0), QStringList());
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(HistoryTest, FilesAreTheUsersOnly) {
    // Even under a lax umask.
    const mode_t old = ::umask(0);
    const QStringList notWritten = keep(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 5);
    ::umask(old);
    ASSERT_EQ(notWritten, QStringList());
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(history.wavPath(history.entries().front().id)), 0600u);
    EXPECT_EQ(mode(folder + QStringLiteral("/index.json")), 0600u);
}

TEST_F(HistoryTest, AFailedDictationKeepsItsError) {
    HistoryEntry failed = entry(QString(), 1);
    failed.engine.clear();
    failed.error = QStringLiteral("Geen internet");
    ASSERT_EQ(keep(wavOf(2.0, 'x'), failed, 5), QStringList());
    History again(folder);
    again.load();
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_TRUE(again.entries().front().failed());
    EXPECT_EQ(again.entries().front().error, "Geen internet");
    EXPECT_EQ(again.entries().front().time, failed.time);
}

TEST_F(HistoryTest, ALostOrCorruptIndexIsRebuiltFromTheWavs) {
    for (int i = 1; i <= 3; ++i) {
        HistoryEntry e = entry(QStringLiteral("t%1").arg(i), i);
        e.duration = double(i);
        ASSERT_EQ(keep(wavOf(double(i), 'x'), e, 5), QStringList());
    }
    const std::vector<HistoryEntry> before = history.entries();
    const QString index = folder + QStringLiteral("/index.json");
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"missing", [&] { ASSERT_TRUE(QFile::remove(index)); }},
        {"garbled", [&] { writeFile(index, "{\"version\": 1, \"entries\": [{\"id\": "); }},
        {"not ours", [&] { writeFile(index, "[1, 2, 3]"); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        History rebuilt(folder);
        rebuilt.load();
        ASSERT_EQ(rebuilt.entries().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const HistoryEntry& e = rebuilt.entries()[i];
            // Newest first still, each with its recording and its length, ready to be
            // transcribed again.
            EXPECT_EQ(e.id, before[i].id);
            EXPECT_EQ(e.time, before[i].time);
            EXPECT_NEAR(e.duration, before[i].duration, 1e-9);
            EXPECT_TRUE(e.failed());
            EXPECT_TRUE(QFileInfo::exists(rebuilt.wavPath(e.id)));
        }
        // And the rebuilt index is written, for the next start.
        rebuilt.flush();
        History next(folder);
        next.load();
        EXPECT_EQ(next.entries(), rebuilt.entries());
        EXPECT_EQ(mode(index), 0600u);
    }
}

TEST_F(HistoryTest, AWavTheIndexDoesNotKnowIsAdopted) {
    ASSERT_EQ(keep(wavOf(1.0, 'x'), entry(QStringLiteral("known"), 1), 5), QStringList());
    writeFile(folder + QStringLiteral("/20261230-130000-000.wav"), wavOf(0.5, 'y'));
    writeFile(folder + QStringLiteral("/notes.wav"), wavOf(0.5, 'z'));  // not a name of ours
    History again(folder);
    again.load();
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0].id, "20261230-130000-000");
    EXPECT_TRUE(again.entries()[0].failed());
    EXPECT_EQ(again.entries()[1].text, "known");
}

TEST_F(HistoryTest, DeleteAndDeleteAllRemoveTheRecordings) {
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(keep(wavOf(0.1, 'x'), entry(QStringLiteral("t%1").arg(i), i), 5), QStringList());
    }
    const QString middle = history.entries()[1].id;
    ASSERT_EQ(history.remove(middle), std::nullopt);
    ASSERT_EQ(settle(history, failures), QStringList());
    EXPECT_EQ(texts(history), (QStringList{"t3", "t1"}));
    EXPECT_FALSE(QFileInfo::exists(history.wavPath(middle)));
    ASSERT_EQ(history.removeAll(), std::nullopt);
    ASSERT_EQ(settle(history, failures), QStringList());
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(wavs(folder).isEmpty());
    History again(folder);
    again.load();
    EXPECT_TRUE(again.entries().empty());
}

// Deleted while its recordings were still being written: none of them lands afterwards.
TEST_F(HistoryTest, ADeleteRightAfterTheDictationLeavesNoRecordingBehind) {
    history.add(wavOf(0.1, 'a'), entry(QStringLiteral("a"), 1), 5);
    history.add(wavOf(600.0, 'b'), entry(QStringLiteral("b"), 2), 5);  // about 19 MB on its way
    ASSERT_EQ(history.remove(history.entries().front().id), std::nullopt);
    ASSERT_EQ(settle(history, failures), QStringList());
    EXPECT_EQ(wavs(folder).size(), 1);
    history.add(wavOf(600.0, 'c'), entry(QStringLiteral("c"), 3), 5);
    ASSERT_EQ(history.removeAll(), std::nullopt);
    ASSERT_EQ(settle(history, failures), QStringList());
    EXPECT_TRUE(wavs(folder).isEmpty());
}

TEST_F(HistoryTest, AFolderThatCannotBeWrittenIsSaid) {
    // A file where the folder should be.
    writeFile(folder, "in the way");
    int changes = 0;
    QObject::connect(&history, &History::changed, [&] { ++changes; });
    const QStringList notWritten = keep(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 5);
    ASSERT_EQ(notWritten.size(), 1);
    EXPECT_TRUE(notWritten[0].startsWith(QStringLiteral("Geschiedenis niet bewaard: "))) << notWritten[0].toStdString();
    // Shown at once, and gone again (announced) once it turned out it could not be kept.
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(changes, 2);
}

TEST_F(HistoryTest, AnIndexThatCannotBeWrittenIsSaidAndTheRecordingStays) {
    ASSERT_EQ(keep(wavOf(0.1, '1'), entry(QStringLiteral("t1"), 1), 5), QStringList());
    // A folder where the index should be: its replacement cannot be put in place.
    const QString index = folder + QStringLiteral("/index.json");
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_TRUE(QDir().mkpath(index + QStringLiteral("/x")));
    const QStringList notWritten = keep(wavOf(0.1, '2'), entry(QStringLiteral("t2"), 2), 5);
    ASSERT_EQ(notWritten.size(), 1);
    EXPECT_TRUE(notWritten[0].startsWith(QStringLiteral("Geschiedenis niet bewaard: "))) << notWritten[0].toStdString();
    EXPECT_EQ(texts(history), (QStringList{"t2", "t1"}));
    EXPECT_EQ(wavs(folder).size(), 2);
}

// Each write syncs the disk: none happens on the thread that keeps the dictation, and the
// files follow in the order of the changes.
TEST(HistoryWriterTest, WritesRunOnTheWriterInOrder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("history"));
    std::vector<std::function<void()>> handed;
    History history(folder, [&](std::function<void()> work) { handed.push_back(std::move(work)); });
    history.add(wavOf(0.1, '1'), entry(QStringLiteral("t1"), 1), 2);
    history.add(wavOf(0.1, '2'), entry(QStringLiteral("t2"), 2), 2);
    history.add(wavOf(0.1, '3'), entry(QStringLiteral("t3"), 3), 2);
    const QString first = history.wavPath(QStringLiteral("20261230-120100-000"));
    EXPECT_EQ(texts(history), (QStringList{"t3", "t2"}));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "written by the caller's thread";
    ASSERT_EQ(handed.size(), 3u);

    handed[0]();
    EXPECT_TRUE(QFileInfo::exists(first));
    handed[1]();
    handed[2]();
    // The third one pruned the first.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(wavs(folder).size(), 2);
    History again(folder);
    again.load();
    EXPECT_EQ(again.entries(), history.entries());
}

TEST(HistoryWriterTest, EverythingHandedOverIsOnTheDiskAtQuit) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("history"));
    constexpr int kDictations = 5;
    {
        History history(folder);
        // Long enough that the writer is still busy when the History goes.
        for (int i = 1; i <= kDictations; ++i)
            history.add(wavOf(20.0, char('0' + i)), entry(QStringLiteral("t%1").arg(i), i), 10);
    }
    History again(folder);
    again.load();
    EXPECT_EQ(texts(again), (QStringList{"t5", "t4", "t3", "t2", "t1"}));
    ASSERT_EQ(again.entries().size(), static_cast<std::size_t>(kDictations));
    EXPECT_EQ(readFile(again.wavPath(again.entries().front().id)), wavOf(20.0, '5'));
}

}  // namespace
