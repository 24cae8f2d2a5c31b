#pragma once

#include <QString>

#include <optional>

namespace talvo {

class SecretStore;

// The API keys, one item per account ("openai_api_key", "groq_api_key"), under the
// application's service name.
namespace Keychain {

QString service();

// The stored key, or none when missing, unreadable, not valid UTF-8 or empty.
std::optional<QString> get(const QString& account);

// Replaces every item of the account with the value; an empty value leaves none.
void set(const QString& value, const QString& account);

// The store behind get/set: the desktop's Secret Service unless a test puts another in.
SecretStore& backend();
void setBackend(SecretStore* store);  // nullptr restores the default

}  // namespace Keychain
}  // namespace talvo
