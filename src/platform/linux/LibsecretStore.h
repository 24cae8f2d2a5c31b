#pragma once

#include "platform/SecretStore.h"

namespace talvo {

// The Secret Service (gnome-keyring, KWallet, KeePassXC...) through libsecret.
class LibsecretStore final : public SecretStore {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override;
    void clear(const QString& service, const QString& account) override;
    void store(const QString& service, const QString& account, const QByteArray& secret) override;
};

}  // namespace talvo
