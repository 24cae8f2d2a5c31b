#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvo {

// What a look-up in the secret store found.
struct SecretLookup {
    enum class Status {
        Found,
        Missing,      // no such item
        Locked,       // there is one, but its collection is locked
        Unavailable,  // no store to ask, it failed, or the call was cancelled
    };
    Status status = Status::Missing;
    QByteArray secret;  // only when Found
};

// A store of secrets keyed by (service, account), such as the desktop's Secret Service.
// Its calls may block for as long as the store takes to answer: callers keep them off the
// main thread unless mayBlock() says otherwise.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Never asks the user to unlock anything: a locked item is reported as such.
    virtual SecretLookup find(const QString& service, const QString& account) = 0;
    // Removes every item with exactly these attributes.
    virtual void clear(const QString& service, const QString& account) = 0;
    virtual void store(const QString& service, const QString& account, const QByteArray& secret) = 0;

    // Whether a call can wait on another process (false for a store held in memory).
    virtual bool mayBlock() const { return true; }
    // true: the call under way, on whatever thread, returns at once, and so does every
    // later one until false. For a worker that is being stopped. Callable from any thread.
    virtual void setCancelled(bool /*cancelled*/) {}

    // The stored bytes, or none when there is no item or it cannot be read.
    std::optional<QByteArray> lookup(const QString& service, const QString& account) {
        SecretLookup found = find(service, account);
        if (found.status != SecretLookup::Status::Found) return std::nullopt;
        return found.secret;
    }
};

// The desktop's own store (the Linux implementation lives in platform/linux).
SecretStore& systemSecretStore();

}  // namespace talvo
