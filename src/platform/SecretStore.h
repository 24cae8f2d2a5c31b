#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvo {

// A store of secrets keyed by (service, account), such as the desktop's Secret Service.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored bytes, or none when there is no item or it cannot be read.
    virtual std::optional<QByteArray> lookup(const QString& service, const QString& account) = 0;
    // Removes every item with exactly these attributes.
    virtual void clear(const QString& service, const QString& account) = 0;
    virtual void store(const QString& service, const QString& account, const QByteArray& secret) = 0;
};

// The desktop's own store (the Linux implementation lives in platform/linux).
SecretStore& systemSecretStore();

}  // namespace talvo
