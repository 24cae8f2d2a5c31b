#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace talvo {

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
// is lost with it. Writes are one WAV and a small index, like the last recording's, so
// they run where they are asked for. Main thread only.
class History final : public QObject {
    Q_OBJECT
public:
    explicit History(QString folder, QObject* parent = nullptr);

    // Reads the index, rebuilding it from the WAVs when it is missing or corrupt. Nothing
    // is created until the first entry is kept.
    void load();

    // Newest first.
    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const HistoryEntry* find(const QString& id) const;
    QString wavPath(const QString& id) const;
    const QString& folder() const { return folder_; }

    // Keeps a finished dictation (its id is made here) and then prunes to the newest
    // `limit`; a limit of 0 keeps nothing and removes what there was. The reason, in the
    // interface language, when it could not be written.
    std::optional<QString> add(const QByteArray& wav, HistoryEntry entry, std::int64_t limit);
    std::optional<QString> remove(const QString& id);
    std::optional<QString> removeAll();

    static constexpr const char* kIndexName = "index.json";

Q_SIGNALS:
    void changed();

private:
    bool ensureFolder();
    std::optional<QString> writeIndex();
    // The index's entries, or none when it is missing or not one Talvo wrote.
    std::optional<std::vector<HistoryEntry>> readIndex() const;
    // Adds an entry for every WAV the index does not know.
    bool adoptLooseWavs();
    void prune(std::int64_t limit);
    QString newId(const QDateTime& time) const;

    QString folder_;
    std::vector<HistoryEntry> entries_;
};

}  // namespace talvo
