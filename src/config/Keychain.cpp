#include "config/Keychain.h"

#include "base/ProcessValues.h"
#include "platform/SecretStore.h"

#include <QStringDecoder>

namespace talvo::Keychain {
namespace {

SecretStore* gOverride = nullptr;

}  // namespace

QString service() { return QString::fromLatin1(kBundleIdentifier); }

SecretStore& backend() { return gOverride ? *gOverride : systemSecretStore(); }

void setBackend(SecretStore* store) { gOverride = store; }

std::optional<QString> get(const QString& account) {
    const auto bytes = backend().lookup(service(), account);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError() || text.isEmpty()) return std::nullopt;
    return text;
}

void set(const QString& value, const QString& account) {
    backend().clear(service(), account);
    if (value.isEmpty()) return;
    backend().store(service(), account, value.toUtf8());
}

}  // namespace talvo::Keychain
