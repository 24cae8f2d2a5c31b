#pragma once

#include "config/Config.h"
#include "config/Keychain.h"
#include "config/SettingsEdit.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace talvo {

// The one owner of the settings: config.json is read once at start-up and again only when
// someone else changes the file; every write goes through here (one read-modify-write of
// the file per call, atomic, keeping members it does not know and the corrupt-file rule).
// The API key lives in the secret store and is read only when asked for; whether the
// current provider has one is kept in memory. Main thread only.
class Settings final : public QObject {
    Q_OBJECT
public:
    using Members = Config::Members;

    Settings(QString configPath, Keychain& keychain, QObject* parent = nullptr);
    ~Settings() override;

    // Start-up: writes the template if there is no file, moves a key found in the file into
    // the secret store, reads the file and from then on watches it. Sets the interface
    // language.
    void load();

    // The settings in force, without the API key (apiKey is always empty here).
    const Config& config() const { return config_; }
    // Whether the current provider has a key: in memory, refreshed by load(), by save()
    // and when the file changes the provider (each asks the store, and changed() tells
    // when its answer arrives).
    bool hasApiKey() const { return hasApiKey_; }
    // config() with the current provider's key read from the secret store, for a request:
    // handed to done on the main thread, within the store's deadline, with how the store
    // answered (without an answer the key is the one left in the file, if any).
    void withApiKey(std::function<void(Config, KeyringState)> done) const;
    // A provider's stored key ("openai" / "groq"), for the Settings window; answered like
    // withApiKey().
    void storedApiKey(const QString& provider, std::function<void(std::optional<QString>)> done) const;

    // The largest config.json that is read; a larger one counts as unreadable and is kept.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Writes the members in one go and takes the result as the settings in force.
    // False when the file could not be written: the old file is left as it was (also one
    // that cannot be read, or cannot be kept aside when it does not parse), the reason is
    // logged and announced through notSaved().
    bool update(const Members& members);
    bool update(const QString& member, const Config::Value& value) { return update(Members{{member, value}}); }

    enum class SaveResult { Saved, NotWritten, KeyRefused, KeyPending };
    // The Settings window's Save: the members and the key; done runs on the main thread.
    // NotWritten when config.json could not be written (nothing else is stored then, and
    // done runs before save returns); KeyRefused when the secret store did not take the
    // key (the rest is saved). KeyPending when the store has not answered by its
    // deadline: the rest is saved, and done runs again with Saved or KeyRefused once the
    // store answers.
    void save(const SettingsEdit& edit, std::function<void(SaveResult)> done);

Q_SIGNALS:
    // After any change of config() or hasApiKey(), ours or from an edit of the file.
    void changed();
    // A write of config.json failed; the reason is in the interface language.
    void notSaved(const QString& reason);

private:
    // What tells one version of the file from another without reading it.
    struct Stamp {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stampNow() const;
    // The file's bytes now, or none when it is missing or cannot be read (then
    // readProblem_ says why, for the user); notes the file's stamp. Only a regular file
    // of at most kMaxFileBytes is read, and opening it never blocks.
    std::optional<QByteArray> readFile();
    // Someone else may have changed the file: takes it over unless it is what we know.
    void reread();
    // Takes the bytes (none: no readable file) as the settings in force.
    bool adopt(const std::optional<QByteArray>& bytes);
    // The read-modify-write behind update() and save(); announces nothing.
    bool write(const Members& members);
    bool writeFailed(const QString& reason, const QString& logLine);
    void migrateKeyToStore();
    void watch();
    // Asks the store whether the current provider has a key; announces changed() when the
    // answer changes hasApiKey().
    void refreshHasKey();
    bool computeHasKey() const;

    QString path_;
    Keychain& keychain_;
    Config config_;
    // The last bytes read or written: a change of the file to exactly these is our own.
    std::optional<QByteArray> known_;
    // The stamp of the file those bytes came from: the folder changes with every
    // recording saved beside it, and an unchanged stamp needs no read.
    std::optional<Stamp> stamp_;
    // Why the file could not be read at the last try; empty when it could, or is missing.
    QString readProblem_;
    QString readProblemLogged_;
    // Before load() has asked the store itself, a change of provider needs no lookup.
    bool loaded_ = false;
    // The trimmed openai_api_key an older Talvo left in the file, when the store would not
    // take it.
    QString fileKey_;
    bool storeHasKey_ = false;
    bool hasApiKey_ = false;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace talvo
