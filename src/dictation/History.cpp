#include "dictation/History.h"

#include "base/AppLog.h"
#include "base/Language.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>

namespace talvo {
namespace {

constexpr int kIndexVersion = 1;
// What a .wav file of Talvo's holds before its samples, and its samples per second.
constexpr qint64 kWavHeaderBytes = 44;
constexpr double kWavBytesPerSecond = 32000.0;
const QString kWavSuffix = QStringLiteral(".wav");
// Ids are times: they sort like the entries they name.
const QString kIdFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");

QString notWritten(const QString& reason) {
    return t(QStringLiteral("Geschiedenis niet bewaard: "), QStringLiteral("History not saved: ")) + reason;
}

// Written in full or not at all, readable by the user only.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    ::fchmod(file.handle(), 0600);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

QJsonObject toJson(const HistoryEntry& e) {
    return QJsonObject{{QStringLiteral("id"), e.id},
                       {QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("duration"), e.duration},
                       {QStringLiteral("text"), e.text},
                       {QStringLiteral("engine"), e.engine},
                       {QStringLiteral("error"), e.error}};
}

bool validId(const QString& id) {
    // Only names of our own making: an index that names "../x" deletes nothing outside.
    return QDateTime::fromString(id.left(kIdFormat.size()), kIdFormat).isValid() && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\'));
}

}  // namespace

History::History(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

QString History::wavPath(const QString& id) const { return folder_ + QLatin1Char('/') + id + kWavSuffix; }

const HistoryEntry* History::find(const QString& id) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

std::optional<std::vector<HistoryEntry>> History::readIndex() const {
    QFile file(folder_ + QLatin1Char('/') + QLatin1String(kIndexName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || doc.object().value(QStringLiteral("version")).toInt() != kIndexVersion) return std::nullopt;
    std::vector<HistoryEntry> entries;
    const QJsonArray list = doc.object().value(QStringLiteral("entries")).toArray();
    for (const auto& value : list) {
        const QJsonObject o = value.toObject();
        HistoryEntry e;
        e.id = o.value(QStringLiteral("id")).toString();
        if (!validId(e.id)) continue;
        e.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        e.duration = o.value(QStringLiteral("duration")).toDouble();
        e.text = o.value(QStringLiteral("text")).toString();
        e.engine = o.value(QStringLiteral("engine")).toString();
        e.error = o.value(QStringLiteral("error")).toString();
        entries.push_back(std::move(e));
    }
    return entries;
}

bool History::adoptLooseWavs() {
    bool adopted = false;
    const QStringList names =
        QDir(folder_).entryList({QStringLiteral("*") + kWavSuffix}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString id = name.chopped(kWavSuffix.size());
        if (!validId(id) || find(id)) continue;
        HistoryEntry e;
        e.id = id;
        e.time = QDateTime::fromString(id.left(kIdFormat.size()), kIdFormat);
        e.time.setTimeZone(QTimeZone::utc());
        e.duration = static_cast<double>(std::max<qint64>(0, QFileInfo(wavPath(id)).size() - kWavHeaderBytes)) /
                     kWavBytesPerSecond;
        // The text went with the index; the recording can be transcribed again.
        e.error = t(QStringLiteral("Tekst verloren gegaan met de index - opnieuw te transcriberen"),
                    QStringLiteral("Text lost with the index - can be transcribed again"));
        entries_.push_back(std::move(e));
        adopted = true;
    }
    return adopted;
}

void History::load() {
    auto read = readIndex();
    const bool indexUsable = read.has_value();
    entries_ = indexUsable ? std::move(*read) : std::vector<HistoryEntry>{};
    const bool adopted = adoptLooseWavs();
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    if (!indexUsable && QFileInfo::exists(folder_ + QLatin1Char('/') + QLatin1String(kIndexName))) {
        appLog(QStringLiteral("Geschiedenis-index onleesbaar - opnieuw opgebouwd uit de opnames"));
    }
    if ((adopted || !indexUsable) && !entries_.empty()) {
        if (const auto error = writeIndex()) appLog(QStringLiteral("Geschiedenis-index niet herschreven: ") + *error);
    }
    Q_EMIT changed();
}

bool History::ensureFolder() {
    if (!QDir().mkpath(folder_)) return false;
    // Recordings of the user's voice: only the user may enter.
    return ::chmod(QFile::encodeName(folder_).constData(), 0700) == 0;
}

std::optional<QString> History::writeIndex() {
    QJsonArray list;
    for (const HistoryEntry& e : entries_) list.append(toJson(e));
    const QJsonObject doc{{QStringLiteral("version"), kIndexVersion}, {QStringLiteral("entries"), list}};
    return writePrivateFile(folder_ + QLatin1Char('/') + QLatin1String(kIndexName),
                            QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

QString History::newId(const QDateTime& time) const {
    const QString base = time.toUTC().toString(kIdFormat);
    QString id = base;
    // Two in one millisecond (a test's clock, a re-transcription) still get names of their own.
    for (int n = 1; find(id) || QFileInfo::exists(wavPath(id)); ++n) id = base + QStringLiteral("-%1").arg(n);
    return id;
}

std::optional<QString> History::add(const QByteArray& wav, HistoryEntry entry, std::int64_t limit) {
    if (limit <= 0) {
        if (entries_.empty()) return std::nullopt;
        return removeAll();
    }
    if (!ensureFolder())
        return notWritten(t(QStringLiteral("map niet te maken: "), QStringLiteral("cannot create ")) + folder_);
    if (!entry.time.isValid()) entry.time = QDateTime::currentDateTimeUtc();
    entry.id = newId(entry.time);
    if (const auto error = writePrivateFile(wavPath(entry.id), wav)) return notWritten(*error);
    entries_.insert(entries_.begin(), std::move(entry));
    prune(limit);
    const auto error = writeIndex();
    Q_EMIT changed();
    if (error) return notWritten(*error);
    return std::nullopt;
}

void History::prune(std::int64_t limit) {
    while (static_cast<std::int64_t>(entries_.size()) > limit) {
        QFile::remove(wavPath(entries_.back().id));
        entries_.pop_back();
    }
}

std::optional<QString> History::remove(const QString& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    if (it == entries_.end()) return std::nullopt;
    const QString path = wavPath(id);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        return t(QStringLiteral("Niet verwijderd: "), QStringLiteral("Not deleted: ")) + path;
    }
    entries_.erase(it);
    const auto error = writeIndex();
    Q_EMIT changed();
    if (error) return notWritten(*error);
    return std::nullopt;
}

std::optional<QString> History::removeAll() {
    QStringList left;
    for (const HistoryEntry& e : entries_) {
        const QString path = wavPath(e.id);
        if (QFileInfo::exists(path) && !QFile::remove(path)) left << path;
    }
    std::erase_if(entries_, [&](const HistoryEntry& e) { return !left.contains(wavPath(e.id)); });
    std::optional<QString> error;
    if (QFileInfo::exists(folder_)) error = writeIndex();
    Q_EMIT changed();
    if (!left.isEmpty()) {
        return t(QStringLiteral("Niet verwijderd: "), QStringLiteral("Not deleted: ")) +
               left.join(QStringLiteral(", "));
    }
    if (error) return notWritten(*error);
    return std::nullopt;
}

}  // namespace talvo
