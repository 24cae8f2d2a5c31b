#include "platform/linux/LibsecretStore.h"

#include <libsecret/secret.h>

namespace talvo {
namespace {

const SecretSchema* schema() {
    // DONT_MATCH_NAME: items that other tools wrote with the same attributes count too.
    static const SecretSchema s = {"nl.talvo.ApiKey",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

}  // namespace

std::optional<QByteArray> LibsecretStore::lookup(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (error) g_error_free(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

void LibsecretStore::clear(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error) g_error_free(error);
}

void LibsecretStore::store(const QString& service, const QString& account, const QByteArray& secret) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = (QStringLiteral("Talvo ") + account).toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
                                      "service", s.constData(), "account", a.constData(), nullptr);
    if (error) g_error_free(error);
    secret_value_unref(value);
}

SecretStore& systemSecretStore() {
    static LibsecretStore store;
    return store;
}

}  // namespace talvo
