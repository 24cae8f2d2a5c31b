#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <utility>

namespace talvo::test {

// An in-memory secret store; `refuseWrites` makes store() fail like a locked keyring.
class FakeSecretStore final : public SecretStore {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override {
        ++lookups;
        const auto it = items.find({service, account});
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void clear(const QString& service, const QString& account) override { items.erase({service, account}); }
    void store(const QString& service, const QString& account, const QByteArray& secret) override {
        if (!refuseWrites) items[{service, account}] = secret;
    }

    std::map<std::pair<QString, QString>, QByteArray> items;
    bool refuseWrites = false;
    int lookups = 0;
};

}  // namespace talvo::test
