#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class SerialQueue;

// One finished dictation: what came of it, or why nothing did.
struct HistoryEntry {
    QString id;  // the WAV's name without ".wav"; also orders the entries in time
    QDateTime time;
    double duration = 0;  // seconds of audio
    QString text;         // empty when the transcription failed
    QString engine;
    QString error;  // why the transcription failed; empty when it worked

    bool failed() const { return !error.isEmpty(); }
    bool operator==(const HistoryEntry&) const = default;
};

// The finished dictations kept in a folder of their own: each one's WAV beside an index
// (index.json) of their texts, engines, durations and times. Files are 0600 in a 0700
// folder. An index that is missing or unreadable is rebuilt from the WAVs, so no recording
// is lost with it. The entries change at once; the files (each written in full and synced,
// which a busy disk can hold for long) follow in order on a writer thread, and what could
// not be written is announced by writeFailed(). Whatever was handed over is on the disk
// once the History is gone. Main thread only.
class History final : public QObject {
    Q_OBJECT
public:
    // Runs disk work, in the order given, off the caller's thread.
    using Writer = std::function<void(std::function<void()>)>;

    explicit History(QString folder, QObject* parent = nullptr);
    // With the disk work run by `writer` instead of a thread of its own.
    History(QString folder, Writer writer, QObject* parent = nullptr);
    ~History() override;

    // Reads the index, rebuilding it from the WAVs when it is missing or corrupt. Nothing
    // is created until the first entry is kept.
    void load();

    // Newest first.
    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const HistoryEntry* find(const QString& id) const;
    QString wavPath(const QString& id) const;
    const QString& folder() const { return folder_; }

    // Keeps a finished dictation (its id is made here) and then prunes to the newest
    // `limit`; a limit of 0 keeps nothing and removes what there was. A recording that
    // cannot be written leaves the entries again, with writeFailed(). remove() and
    // removeAll() give the recordings that could not be deleted, in the interface language.
    void add(const QByteArray& wav, HistoryEntry entry, std::int64_t limit);
    std::optional<QString> remove(const QString& id);
    std::optional<QString> removeAll();

    // Blocks until everything handed to the writer so far is on the disk (what failed is
    // still announced later, on the main thread).
    void flush();

    static constexpr const char* kIndexName = "index.json";

Q_SIGNALS:
    void changed();
    // Why a recording or the index could not be written, in the interface language.
    void writeFailed(const QString& reason);

private:
    QByteArray indexBytes() const;
    // Hands the current entries to the writer as the next index.
    void writeIndex();
    void recordingNotWritten(const QString& id, const QString& reason);
    // The index's entries, or none when it is missing or not one Talvo wrote.
    std::optional<std::vector<HistoryEntry>> readIndex() const;
    // Adds an entry for every WAV the index does not know.
    bool adoptLooseWavs();
    QString newId(const QDateTime& time) const;

    QString folder_;
    std::vector<HistoryEntry> entries_;
    std::unique_ptr<SerialQueue> ownWriter_;
    Writer writer_;
    // What the writer's answers check, on the main thread, before they touch the History.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace talvo
