#include "config/Keychain.h"

#include "base/AppInfo.h"
#include "base/AppLog.h"
#include "base/SerialQueue.h"
#include "platform/MainQueue.h"
#include "platform/SecretStore.h"

#include <QStringDecoder>

#include <atomic>
#include <utility>

namespace talvo {

Keychain::Keychain(SecretStore& store, MainQueue* mainQueue, double deadlineSeconds)
    : store_(store), mainQueue_(mainQueue), deadlineSeconds_(deadlineSeconds) {
    if (mainQueue_ && store_.mayBlock()) worker_ = std::make_unique<SerialQueue>("keychain");
}

Keychain::~Keychain() {
    *alive_ = false;
    if (!worker_) return;
    store_.setCancelled(true);
    worker_.reset();
    store_.setCancelled(false);
}

QString Keychain::service() { return QString::fromLatin1(kBundleIdentifier); }

KeyLookup Keychain::findNow(const QString& account) const {
    const SecretLookup found = store_.find(service(), account);
    switch (found.status) {
        case SecretLookup::Status::Found: break;
        case SecretLookup::Status::Missing: return {std::nullopt, KeyringState::Answered};
        case SecretLookup::Status::Locked: return {std::nullopt, KeyringState::Locked};
        case SecretLookup::Status::Unavailable: return {std::nullopt, KeyringState::Unavailable};
    }
    if (found.secret.isEmpty()) return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(found.secret);
    if (decoder.hasError() || text.isEmpty()) return {};
    // A key read is a key that may come back in a server's error text.
    redactInLog(text);
    return {std::move(text), KeyringState::Answered};
}

KeyStoreResult Keychain::storeNow(const QString& value, const QString& account) {
    store_.clear(service(), account);
    if (!value.isEmpty()) {
        redactInLog(value);
        store_.store(service(), account, value.toUtf8());
    }
    // The old key is gone by now: a store that refused the new one must not pass for a save.
    const KeyLookup back = findNow(account);
    if (back.state == KeyringState::Locked) return KeyStoreResult::Locked;
    const bool stored = value.isEmpty() ? !back.key : back.key == value;
    return stored ? KeyStoreResult::Stored : KeyStoreResult::Refused;
}

void Keychain::find(const QString& account, std::function<void(KeyLookup)> done) {
    if (!onWorker()) {
        done(findNow(account));
        return;
    }
    struct Job {
        std::function<void(KeyLookup)> done;
        bool answered = false;                // main thread only
        std::atomic<bool> abandoned = false;  // an answer was given before the work began
    };
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    auto deadline = mainQueue_->after(deadlineSeconds_, [job, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || job->answered) return;
        job->answered = true;
        job->abandoned = true;
        std::exchange(job->done, nullptr)({std::nullopt, KeyringState::NotAnswering});
    });
    worker_->async([this, job, account, alive = std::weak_ptr<bool>(alive_), &queue = *mainQueue_,
                    deadline = std::move(deadline)]() mutable {
        // Late work behind a hung call is not worth a call of its own.
        if (job->abandoned) return;
        KeyLookup found = findNow(account);
        queue.post([job, alive, deadline = std::move(deadline), found = std::move(found)] {
            if (alive.expired() || job->answered) return;
            job->answered = true;
            // Answered: the deadline's timer goes now, and with the callback whatever it
            // holds (a dictation's recording), rather than when the deadline would have come.
            deadline->cancel();
            std::exchange(job->done, nullptr)(found);
        });
    });
}

void Keychain::store(const QString& value, const QString& account, std::function<void(KeyStoreResult)> done) {
    if (!onWorker()) {
        done(storeNow(value, account));
        return;
    }
    struct Job {
        std::function<void(KeyStoreResult)> done;
        bool finished = false;  // main thread only
    };
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    mainQueue_->after(deadlineSeconds_, [job, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || job->finished) return;
        job->done(KeyStoreResult::StillWaiting);
    });
    // A store is never dropped: the user asked for it, and a late one still counts.
    worker_->async([this, job, value, account, alive = std::weak_ptr<bool>(alive_), &queue = *mainQueue_] {
        const KeyStoreResult result = storeNow(value, account);
        queue.post([job, alive, result] {
            if (alive.expired()) return;
            job->finished = true;
            job->done(result);
        });
    });
}

}  // namespace talvo
