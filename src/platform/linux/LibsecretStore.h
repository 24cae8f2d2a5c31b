#pragma once

#include "platform/SecretStore.h"

#include <mutex>

namespace talvo {

// The Secret Service (gnome-keyring, KWallet, KeePassXC...) through libsecret. Each call
// blocks its thread until the service answers (or D-Bus gives up), so it belongs on a
// worker; setCancelled() ends the one under way.
class LibsecretStore final : public SecretStore {
public:
    SecretLookup find(const QString& service, const QString& account) override;
    void clear(const QString& service, const QString& account) override;
    void store(const QString& service, const QString& account, const QByteArray& secret) override;
    void setCancelled(bool cancelled) override;

private:
    // The GCancellable for one call, or none while cancelled; ended by finish(). (void*:
    // GLib's types stay out of this header.)
    void* begin();
    void finish(void* cancellable);

    std::mutex mutex_;
    void* current_ = nullptr;  // the GCancellable of the call under way
    bool cancelled_ = false;
};

}  // namespace talvo
