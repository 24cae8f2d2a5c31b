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

void* LibsecretStore::begin() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return nullptr;
    current_ = g_cancellable_new();
    return current_;
}

void LibsecretStore::finish(void* cancellable) {
    std::lock_guard lock(mutex_);
    if (current_ == cancellable) current_ = nullptr;
    g_object_unref(cancellable);
}

void LibsecretStore::setCancelled(bool cancelled) {
    std::lock_guard lock(mutex_);
    cancelled_ = cancelled;
    if (cancelled && current_) g_cancellable_cancel(static_cast<GCancellable*>(current_));
}

SecretLookup LibsecretStore::find(const QString& service, const QString& account) {
    auto* cancellable = static_cast<GCancellable*>(begin());
    if (!cancellable) return {SecretLookup::Status::Unavailable, {}};
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    GError* error = nullptr;
    // A search, not a look-up: a look-up would open an unlock prompt for a locked item.
    GList* items = secret_service_search_sync(
        nullptr, schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        cancellable, &error);
    g_hash_table_unref(attributes);
    finish(cancellable);

    SecretLookup result{SecretLookup::Status::Missing, {}};
    if (error) {
        result.status = SecretLookup::Status::Unavailable;
        g_error_free(error);
    }
    for (GList* it = items; it; it = it->next) {
        auto* item = static_cast<SecretItem*>(it->data);
        if (result.status == SecretLookup::Status::Found) break;
        if (secret_item_get_locked(item)) {
            result.status = SecretLookup::Status::Locked;
            continue;
        }
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result = {SecretLookup::Status::Found, QByteArray(bytes, static_cast<qsizetype>(length))};
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

void LibsecretStore::clear(const QString& service, const QString& account) {
    auto* cancellable = static_cast<GCancellable*>(begin());
    if (!cancellable) return;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(schema(), cancellable, &error, "service", s.constData(), "account", a.constData(),
                               nullptr);
    finish(cancellable);
    if (error) g_error_free(error);
}

void LibsecretStore::store(const QString& service, const QString& account, const QByteArray& secret) {
    auto* cancellable = static_cast<GCancellable*>(begin());
    if (!cancellable) return;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = (QStringLiteral("Talvo ") + account).toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, cancellable,
                                      &error, "service", s.constData(), "account", a.constData(), nullptr);
    finish(cancellable);
    if (error) g_error_free(error);
    secret_value_unref(value);
}

SecretStore& systemSecretStore() {
    static LibsecretStore store;
    return store;
}

}  // namespace talvo
