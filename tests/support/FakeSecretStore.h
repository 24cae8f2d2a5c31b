#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <utility>

namespace talvo::test {

// An in-memory secret store; `refuseWrites` makes store() fail like a locked keyring, and
// `locked` makes look-ups find the items locked.
class FakeSecretStore final : public SecretStore {
public:
    SecretLookup find(const QString& service, const QString& account) override {
        ++lookups;
        const auto it = items.find({service, account});
        if (it == items.end()) return {SecretLookup::Status::Missing, {}};
        if (locked) return {SecretLookup::Status::Locked, {}};
        return {SecretLookup::Status::Found, it->second};
    }
    bool mayBlock() const override { return false; }
    void clear(const QString& service, const QString& account) override { items.erase({service, account}); }
    void store(const QString& service, const QString& account, const QByteArray& secret) override {
        if (!refuseWrites) items[{service, account}] = secret;
    }

    std::map<std::pair<QString, QString>, QByteArray> items;
    bool refuseWrites = false;
    bool locked = false;
    int lookups = 0;
};

}  // namespace talvo::test
