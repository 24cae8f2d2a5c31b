#include "config/Settings.h"

#include "base/AppLog.h"
#include "base/FileErrorReason.h"
#include "base/Language.h"
#include "config/Keychain.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvo {
namespace {

const QString kOpenAI = QStringLiteral("openai");

QString accountOf(const QString& provider) { return provider + QStringLiteral("_api_key"); }

}  // namespace

Settings::Settings(QString configPath, Keychain& keychain, QObject* parent)
    : QObject(parent), path_(std::move(configPath)), keychain_(keychain) {}

Settings::~Settings() = default;

void Settings::load() {
    // NewOnly: never replace a file that appeared since the check.
    if (!QFileInfo::exists(path_) && !QFileInfo(path_).isSymLink()) {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.write(Config::templateText());
    }
    const bool differs = adopt(readFile());
    migrateKeyToStore();
    loaded_ = true;
    watch();
    if (differs) Q_EMIT changed();
    refreshHasKey();
}

void Settings::withApiKey(std::function<void(Config, KeyringState)> done) const {
    keychain_.find(accountOf(config_.provider),
                   [cfg = config_, fileKey = fileKey_, done = std::move(done)](KeyLookup found) mutable {
                       if (found.key) {
                           cfg.apiKey = *found.key;
                       } else if (cfg.provider == kOpenAI) {
                           cfg.apiKey = fileKey;
                       }
                       done(std::move(cfg), found.state);
                   });
}

void Settings::storedApiKey(const QString& provider, std::function<void(std::optional<QString>)> done) const {
    keychain_.find(accountOf(provider), [done = std::move(done)](const KeyLookup& found) { done(found.key); });
}

bool Settings::update(const Members& members) {
    const bool hadKey = hasApiKey_;
    const Config before = config_;
    const bool written = write(members);
    if (config_ != before || hasApiKey_ != hadKey) Q_EMIT changed();
    return written;
}

void Settings::save(const SettingsEdit& edit, std::function<void(SaveResult)> done) {
    const bool groq = edit.provider == QLatin1String("groq");
    Members members{{QStringLiteral("app_language"), edit.appLanguage},
                    {QStringLiteral("provider"), edit.provider},
                    {groq ? QStringLiteral("groq_model") : QStringLiteral("openai_model"), edit.model},
                    {QStringLiteral("engine"), edit.engine},
                    {QStringLiteral("vocabulary"), edit.vocabulary},
                    {QStringLiteral("duck_enabled"), edit.duckEnabled},
                    {QStringLiteral("duck_volume"), edit.duckVolume}};
    if (!edit.language.isEmpty()) members.emplace_back(QStringLiteral("language"), edit.language);
    if (!edit.localModel.isEmpty()) members.emplace_back(QStringLiteral("local_model"), edit.localModel);
    if (edit.microphone) members.emplace_back(QStringLiteral("microphone"), *edit.microphone);
    if (edit.historySize) members.emplace_back(QStringLiteral("history_size"), *edit.historySize);
    if (!edit.hotkeyMode.isEmpty()) members.emplace_back(QStringLiteral("hotkey_mode"), edit.hotkeyMode);
    if (!edit.panelPosition.isEmpty()) members.emplace_back(QStringLiteral("panel_position"), edit.panelPosition);
    if (edit.restoreClipboard) members.emplace_back(QStringLiteral("restore_clipboard"), *edit.restoreClipboard);
    // The window stays open with everything in it, so nothing is half saved.
    if (!write(members)) {
        done(SaveResult::NotWritten);
        return;
    }

    if (edit.keyUnknown) {
        Q_EMIT changed();
        done(SaveResult::Saved);
        return;
    }
    // An empty key removes the stored one. One announcement for the file and the key
    // together, unless the store makes us wait.
    keychain_.store(edit.apiKey, accountOf(edit.provider),
                    [self = QPointer<Settings>(this), provider = edit.provider, key = edit.apiKey, announced = false,
                     done = std::move(done)](KeyStoreResult result) mutable {
                        if (!self) return;
                        const bool hadKey = self->hasApiKey_;
                        if (result == KeyStoreResult::Stored && provider == self->config_.provider) {
                            self->storeHasKey_ = !key.isEmpty();
                            self->hasApiKey_ = self->computeHasKey();
                        } else if (result != KeyStoreResult::StillWaiting) {
                            self->refreshHasKey();
                        }
                        if (!announced || self->hasApiKey_ != hadKey) Q_EMIT self->changed();
                        announced = true;
                        switch (result) {
                            case KeyStoreResult::Stored: return done(SaveResult::Saved);
                            case KeyStoreResult::StillWaiting: return done(SaveResult::KeyPending);
                            case KeyStoreResult::Refused:
                            case KeyStoreResult::Locked: return done(SaveResult::KeyRefused);
                        }
                    });
}

std::optional<Settings::Stamp> Settings::stampNow() const {
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0) return std::nullopt;
    constexpr std::int64_t kNano = 1000000000;
    return Stamp{static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec,
                 static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec};
}

std::optional<QByteArray> Settings::readFile() {
    // Taken before the read: a change in between shows as a new stamp next time.
    stamp_ = stampNow();
    readProblem_.clear();
    QString logLine;
    std::optional<QByteArray> bytes;
    // Non-blocking: a FIFO put in the file's place must not hang the interface.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        readProblem_ = fileErrorReason(errno);
        logLine = QStringLiteral("config.json niet leesbaar: ") + QString::fromLocal8Bit(std::strerror(errno));
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            readProblem_ = t(QStringLiteral("config.json is geen gewoon bestand"),
                             QStringLiteral("config.json is not a regular file"));
            logLine = QStringLiteral("config.json is geen gewoon bestand; standaardinstellingen gebruikt");
        } else if (info.st_size > kMaxFileBytes) {
            readProblem_ = t(QStringLiteral("config.json is te groot"), QStringLiteral("config.json is too large"));
            logLine =
                QStringLiteral("config.json groter dan %1 bytes; standaardinstellingen gebruikt").arg(kMaxFileBytes);
        } else {
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly)) {
                // The file may have grown since fstat: never more than the limit.
                QByteArray read = file.read(kMaxFileBytes + 1);
                if (read.size() <= kMaxFileBytes) {
                    bytes = std::move(read);
                } else {
                    readProblem_ =
                        t(QStringLiteral("config.json is te groot"), QStringLiteral("config.json is too large"));
                    logLine = QStringLiteral("config.json groter dan %1 bytes; standaardinstellingen gebruikt")
                                  .arg(kMaxFileBytes);
                }
            }
        }
        ::close(fd);
    }
    // Logged once per kind of problem, not at every look.
    if (!logLine.isEmpty() && logLine != readProblemLogged_) appLog(logLine);
    readProblemLogged_ = logLine;
    return bytes;
}

void Settings::reread() {
    // The rename of an atomic write ends the watch of the old file: watch the new one.
    watch();
    if (stampNow() == stamp_) return;
    const auto bytes = readFile();
    if (bytes == known_) return;
    const bool hadKey = hasApiKey_;
    const bool differs = adopt(bytes);
    if (differs || hasApiKey_ != hadKey) Q_EMIT changed();
}

bool Settings::adopt(const std::optional<QByteArray>& bytes) {
    known_ = bytes;
    const auto obj = bytes ? Config::parseObject(*bytes) : std::nullopt;
    Config next = obj ? Config::fromObject(*obj) : Config{};
    fileKey_ = obj ? Config::fileApiKey(*obj) : QString();
    redactInLog(fileKey_);

    const bool providerChanged = next.provider != config_.provider;
    const bool differs = next != config_;
    config_ = std::move(next);
    setInterfaceLanguage(config_.appLanguage);
    // The store is asked only when the answer can have changed; load() asks it once.
    // Until it answers, another provider's key does not count.
    if (loaded_ && providerChanged) {
        storeHasKey_ = false;
        refreshHasKey();
    }
    hasApiKey_ = computeHasKey();
    return differs;
}

bool Settings::write(const Members& members) {
    nlohmann::json obj = nlohmann::json::object();
    if (const auto bytes = readFile()) {
        if (auto parsed = Config::parseObject(*bytes)) {
            obj = std::move(*parsed);
        } else {
            // Keep the user's unreadable settings beside the new file instead of
            // replacing them with a file that holds only these members.
            const QString corrupt = path_ + QStringLiteral(".corrupt");
            QFile::remove(corrupt);
            if (!QFile::copy(path_, corrupt)) {
                appLog(QStringLiteral("config.json onleesbaar en niet te bewaren; niet gewijzigd"));
                return false;
            }
            appLog(QStringLiteral("config.json onleesbaar; bewaard als config.json.corrupt"));
        }
    } else if (!readProblem_.isEmpty()) {
        // There but not readable (permissions, not a regular file, too large): writing
        // over it would lose it.
        return writeFailed(readProblem_, QStringLiteral("config.json niet leesbaar; niet gewijzigd"));
    }
    Config::applyMembers(obj, members);
    const QByteArray text = Config::fileText(obj);

    // Unbuffered, so a full disk fails the write itself instead of a final flush that
    // commit() would not always report; the old file stays until the new one is whole.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return writeFailed(fileErrorReason(errno),
                           QStringLiteral("config.json niet te schrijven: ") + file.errorString());
    }
    if (file.write(text) != text.size()) {
        const int error = errno;
        file.cancelWriting();
        return writeFailed(fileErrorReason(error),
                           QStringLiteral("config.json niet te schrijven: ") + file.errorString());
    }
    if (!file.commit()) {
        const int error = errno;
        return writeFailed(fileErrorReason(error),
                           QStringLiteral("config.json niet te schrijven: ") + file.errorString());
    }
    stamp_ = stampNow();
    if (!stamp_ || stamp_->size != text.size()) {
        return writeFailed(fileErrorReason(EIO), QStringLiteral("config.json onvolledig geschreven"));
    }
    adopt(text);
    return true;
}

bool Settings::writeFailed(const QString& reason, const QString& logLine) {
    appLog(logLine);
    Q_EMIT notSaved(reason);
    return false;
}

void Settings::migrateKeyToStore() {
    const QString key = fileKey_;
    if (key.isEmpty()) return;

    const QString account = accountOf(kOpenAI);
    // Blank the file only when the store really holds this key, so none is ever lost.
    const auto blankFile = [self = QPointer<Settings>(this), account, key] {
        // Only if the file still holds that key: it may have been edited meanwhile.
        if (!self || self->fileKey_ != key) return;
        if (self->update(account, QString())) appLog(QStringLiteral("API-sleutel verplaatst naar de Sleutelhanger"));
    };
    keychain_.find(account, [self = QPointer<Settings>(this), account, key, blankFile](const KeyLookup& found) {
        if (!self) return;
        if (found.state != KeyringState::Answered) return;
        if (found.key) {
            if (*found.key == key) blankFile();
            return;
        }
        self->keychain_.store(key, account, [blankFile](KeyStoreResult result) {
            if (result == KeyStoreResult::Stored) blankFile();
        });
    });
}

void Settings::watch() {
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        // The folder too: an atomic write (ours, or an editor's) replaces the file by a
        // rename, and a file that was missing can only be seen arriving there.
        connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this, &Settings::reread);
        connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, &Settings::reread);
        const QString folder = QFileInfo(path_).absolutePath();
        if (QFileInfo::exists(folder)) watcher_->addPath(folder);
    }
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void Settings::refreshHasKey() {
    const QString provider = config_.provider;
    keychain_.find(accountOf(provider), [self = QPointer<Settings>(this), provider](const KeyLookup& found) {
        // An answer for a provider no longer chosen says nothing about the current one.
        if (!self || self->config_.provider != provider) return;
        const bool had = self->hasApiKey_;
        self->storeHasKey_ = found.key.has_value();
        self->hasApiKey_ = self->computeHasKey();
        if (self->hasApiKey_ != had) Q_EMIT self->changed();
    });
}

bool Settings::computeHasKey() const { return storeHasKey_ || (config_.provider == kOpenAI && !fileKey_.isEmpty()); }

}  // namespace talvo
