#pragma once

#include <QString>

#include <optional>

namespace talvo {

class SecretStore;

// The API keys, one item per account ("openai_api_key", "groq_api_key"), under the
// application's service name, in the store handed in (the desktop's Secret Service in the
// program, a fake in tests).
class Keychain {
public:
    explicit Keychain(SecretStore& store);

    static QString service();

    // The stored key, or none when missing, unreadable, not valid UTF-8 or empty.
    std::optional<QString> get(const QString& account) const;
    // Replaces every item of the account with the value; an empty value leaves none.
    void set(const QString& value, const QString& account);

private:
    SecretStore& store_;
};

}  // namespace talvo
