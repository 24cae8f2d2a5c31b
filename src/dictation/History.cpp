#include "dictation/History.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "base/SerialQueue.h"

#include <sys/stat.h>

#include <QCoreApplication>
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

bool ensureFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    // Recordings of the user's voice: only the user may enter.
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

bool validId(const QString& id) {
    // Only names of our own making: an index that names "../x" deletes nothing outside.
    return QDateTime::fromString(id.left(kIdFormat.size()), kIdFormat).isValid() && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\'));
}

}  // namespace

History::History(QString folder, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      ownWriter_(std::make_unique<SerialQueue>("history-writer")),
      writer_([queue = ownWriter_.get()](std::function<void()> work) { queue->async(std::move(work)); }) {}

History::History(QString folder, Writer writer, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), writer_(std::move(writer)) {}

History::~History() {
    // Nothing handed over is lost at quit: the writer finishes first.
    flush();
}

void History::flush() {
    if (ownWriter_) ownWriter_->drain();
}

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
    if ((adopted || !indexUsable) && !entries_.empty()) writeIndex();
    Q_EMIT changed();
}

QByteArray History::indexBytes() const {
    QJsonArray list;
    for (const HistoryEntry& e : entries_) list.append(toJson(e));
    const QJsonObject doc{{QStringLiteral("version"), kIndexVersion}, {QStringLiteral("entries"), list}};
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

void History::writeIndex() {
    writer_([path = folder_ + QLatin1Char('/') + QLatin1String(kIndexName), bytes = indexBytes(),
             alive = std::weak_ptr<bool>(alive_), this] {
        const auto error = writePrivateFile(path, bytes);
        if (!error) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this, reason = *error] {
                if (alive.lock()) Q_EMIT writeFailed(notWritten(reason));
            },
            Qt::QueuedConnection);
    });
}

void History::recordingNotWritten(const QString& id, const QString& reason) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    if (it != entries_.end()) {
        entries_.erase(it);
        // An index written meanwhile may name it.
        writeIndex();
        Q_EMIT changed();
    }
    Q_EMIT writeFailed(notWritten(reason));
}

QString History::newId(const QDateTime& time) const {
    const QString base = time.toUTC().toString(kIdFormat);
    QString id = base;
    // Two in one millisecond (a test's clock, a re-transcription) still get names of their own.
    for (int n = 1; find(id) || QFileInfo::exists(wavPath(id)); ++n) id = base + QStringLiteral("-%1").arg(n);
    return id;
}

void History::add(const QByteArray& wav, HistoryEntry entry, std::int64_t limit) {
    if (limit <= 0) {
        if (!entries_.empty()) {
            if (const auto error = removeAll()) Q_EMIT writeFailed(*error);
        }
        return;
    }
    if (!entry.time.isValid()) entry.time = QDateTime::currentDateTimeUtc();
    entry.id = newId(entry.time);
    const QString id = entry.id;
    entries_.insert(entries_.begin(), std::move(entry));
    QStringList pruned;
    while (static_cast<std::int64_t>(entries_.size()) > limit) {
        pruned << wavPath(entries_.back().id);
        entries_.pop_back();
    }
    // The recording first and the index after it, so an index never names a recording
    // that is not there.
    writer_([folder = folder_, path = wavPath(id), index = folder_ + QLatin1Char('/') + QLatin1String(kIndexName), wav,
             pruned, bytes = indexBytes(), alive = std::weak_ptr<bool>(alive_), this, id,
             cannotCreate = t(QStringLiteral("map niet te maken: "), QStringLiteral("cannot create ")) + folder_] {
        std::optional<QString> error;
        if (!ensureFolder(folder)) error = cannotCreate;
        if (!error) error = writePrivateFile(path, wav);
        const bool recordingKept = !error;
        // Out of the entries already, whether or not the new one could be kept.
        for (const QString& old : pruned) QFile::remove(old);
        if (recordingKept) error = writePrivateFile(index, bytes);
        if (!error) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, this, id, recordingKept, reason = *error] {
                if (!alive.lock()) return;
                if (recordingKept) {
                    Q_EMIT writeFailed(notWritten(reason));
                } else {
                    recordingNotWritten(id, reason);
                }
            },
            Qt::QueuedConnection);
    });
    Q_EMIT changed();
}

std::optional<QString> History::remove(const QString& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    if (it == entries_.end()) return std::nullopt;
    // A recording still on its way to the disk would otherwise land after its deletion.
    flush();
    const QString path = wavPath(id);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        return t(QStringLiteral("Niet verwijderd: "), QStringLiteral("Not deleted: ")) + path;
    }
    entries_.erase(it);
    writeIndex();
    Q_EMIT changed();
    return std::nullopt;
}

std::optional<QString> History::removeAll() {
    flush();
    QStringList left;
    for (const HistoryEntry& e : entries_) {
        const QString path = wavPath(e.id);
        if (QFileInfo::exists(path) && !QFile::remove(path)) left << path;
    }
    std::erase_if(entries_, [&](const HistoryEntry& e) { return !left.contains(wavPath(e.id)); });
    if (QFileInfo::exists(folder_)) writeIndex();
    Q_EMIT changed();
    if (!left.isEmpty()) {
        return t(QStringLiteral("Niet verwijderd: "), QStringLiteral("Not deleted: ")) +
               left.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

}  // namespace talvo
