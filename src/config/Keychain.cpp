#include "config/Keychain.h"

#include "base/AppInfo.h"
#include "base/AppLog.h"
#include "platform/SecretStore.h"

#include <QStringDecoder>

namespace talvo {

Keychain::Keychain(SecretStore& store) : store_(store) {}

QString Keychain::service() { return QString::fromLatin1(kBundleIdentifier); }

std::optional<QString> Keychain::get(const QString& account) const {
    const auto bytes = store_.lookup(service(), account);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError() || text.isEmpty()) return std::nullopt;
    // A key read is a key that may come back in a server's error text.
    redactInLog(text);
    return text;
}

void Keychain::set(const QString& value, const QString& account) {
    store_.clear(service(), account);
    if (value.isEmpty()) return;
    redactInLog(value);
    store_.store(service(), account, value.toUtf8());
}

}  // namespace talvo
