// The history store on a real folder: retention at the boundary, permissions, an index
// lost or garbled, and a folder that cannot be written.
#include "TestEnv.h"

#include "dictation/History.h"

#include <sys/stat.h>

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

struct HistoryTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("history"));
    History history{folder};
};

TEST_F(HistoryTest, KeepsTheNewestNAndPrunesTheOldestWithItsWav) {
    constexpr int kLimit = 3;
    for (int i = 1; i <= kLimit; ++i) {
        ASSERT_EQ(history.add(wavOf(0.1, char('0' + i)), entry(QStringLiteral("t%1").arg(i), i), kLimit), std::nullopt);
    }
    // N: nothing pruned yet.
    EXPECT_EQ(texts(history), (QStringList{"t3", "t2", "t1"}));
    ASSERT_EQ(wavs(folder).size(), kLimit);
    const QString oldest = history.wavPath(history.entries().back().id);
    ASSERT_TRUE(QFileInfo::exists(oldest));

    // N+1: the oldest goes, recording and all.
    ASSERT_EQ(history.add(wavOf(0.1, '4'), entry(QStringLiteral("t4"), 4), kLimit), std::nullopt);
    EXPECT_EQ(texts(history), (QStringList{"t4", "t3", "t2"}));
    EXPECT_EQ(wavs(folder).size(), kLimit);
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_EQ(readFile(history.wavPath(history.entries().front().id)), wavOf(0.1, '4'));

    // What is on disk is what a new start reads.
    History again(folder);
    again.load();
    EXPECT_EQ(again.entries(), history.entries());

    // A smaller limit prunes at the next one; 0 keeps nothing and clears the rest.
    ASSERT_EQ(history.add(wavOf(0.1, '5'), entry(QStringLiteral("t5"), 5), 1), std::nullopt);
    EXPECT_EQ(texts(history), QStringList{"t5"});
    EXPECT_EQ(wavs(folder).size(), 1);
    ASSERT_EQ(history.add(wavOf(0.1, '6'), entry(QStringLiteral("t6"), 6), 0), std::nullopt);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(wavs(folder).isEmpty());
}

TEST_F(HistoryTest, OffFromTheStartWritesNothing) {
    ASSERT_EQ(history.add(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 0), std::nullopt);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(HistoryTest, FilesAreTheUsersOnly) {
    // Even under a lax umask.
    const mode_t old = ::umask(0);
    const auto error = history.add(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 5);
    ::umask(old);
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(history.wavPath(history.entries().front().id)), 0600u);
    EXPECT_EQ(mode(folder + QStringLiteral("/index.json")), 0600u);
}

TEST_F(HistoryTest, AFailedDictationKeepsItsError) {
    HistoryEntry failed = entry(QString(), 1);
    failed.engine.clear();
    failed.error = QStringLiteral("Geen internet");
    ASSERT_EQ(history.add(wavOf(2.0, 'x'), failed, 5), std::nullopt);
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
        ASSERT_EQ(history.add(wavOf(double(i), 'x'), e, 5), std::nullopt);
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
        History next(folder);
        next.load();
        EXPECT_EQ(next.entries(), rebuilt.entries());
        EXPECT_EQ(mode(index), 0600u);
    }
}

TEST_F(HistoryTest, AWavTheIndexDoesNotKnowIsAdopted) {
    ASSERT_EQ(history.add(wavOf(1.0, 'x'), entry(QStringLiteral("known"), 1), 5), std::nullopt);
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
        ASSERT_EQ(history.add(wavOf(0.1, 'x'), entry(QStringLiteral("t%1").arg(i), i), 5), std::nullopt);
    }
    const QString middle = history.entries()[1].id;
    ASSERT_EQ(history.remove(middle), std::nullopt);
    EXPECT_EQ(texts(history), (QStringList{"t3", "t1"}));
    EXPECT_FALSE(QFileInfo::exists(history.wavPath(middle)));
    ASSERT_EQ(history.removeAll(), std::nullopt);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(wavs(folder).isEmpty());
    History again(folder);
    again.load();
    EXPECT_TRUE(again.entries().empty());
}

TEST_F(HistoryTest, AFolderThatCannotBeWrittenIsSaid) {
    // A file where the folder should be.
    writeFile(folder, "in the way");
    const auto error = history.add(wavOf(0.1, 'x'), entry(QStringLiteral("t"), 1), 5);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("Geschiedenis niet bewaard: "))) << error->toStdString();
    EXPECT_TRUE(history.entries().empty());
}

}  // namespace
