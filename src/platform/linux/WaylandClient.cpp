#include "platform/linux/WaylandClient.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace talvo {
namespace {

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    static_cast<std::vector<WaylandClient::Global>*>(data)->push_back({name, QString::fromLatin1(interface), version});
}

void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* globals = static_cast<std::vector<WaylandClient::Global>*>(data);
    std::erase_if(*globals, [name](const WaylandClient::Global& g) { return g.name == name; });
}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener kSyncListener{onSyncDone};

}  // namespace

std::unique_ptr<WaylandClient> WaylandClient::connect(int timeoutMs) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    std::unique_ptr<WaylandClient> client(new WaylandClient(display));
    client->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(client->registry_, &kRegistryListener, &client->globals_);
    if (!client->roundtrip(timeoutMs)) return nullptr;
    return client;
}

WaylandClient::WaylandClient(wl_display* display) : display_(display) {}

WaylandClient::~WaylandClient() {
    delete notifier_;
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

bool WaylandClient::offers(const char* interface) const {
    const QLatin1String name(interface);
    return std::any_of(globals_.begin(), globals_.end(), [&](const Global& g) { return g.interface == name; });
}

void* WaylandClient::bind(const wl_interface* interface, std::uint32_t maxVersion, std::uint32_t* boundVersion) {
    const QLatin1String name(interface->name);
    for (const Global& g : globals_) {
        if (g.interface != name) continue;
        const std::uint32_t version = std::min(g.version, maxVersion);
        if (boundVersion) *boundVersion = version;
        return wl_registry_bind(registry_, g.name, interface, version);
    }
    return nullptr;
}

bool WaylandClient::roundtrip(int timeoutMs) {
    // wl_display_roundtrip would wait for ever on a compositor that stopped answering.
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = wl_display_get_fd(display_);
    bool ok = true;
    while (!done) {
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        if (done) {
            wl_display_cancel_read(display_);
            break;
        }
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            ok = false;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            wl_display_cancel_read(display_);
            ok = false;
            break;
        }
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            ok = false;
            break;
        }
    }
    // A late answer then finds no object and is dropped, so the flag may go.
    wl_callback_destroy(callback);
    checkBroken();
    return ok && done && !broken();
}

void WaylandClient::flush() {
    wl_display_flush(display_);
    checkBroken();
}

void WaylandClient::watch() {
    if (notifier_) return;
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { dispatchReadable(); });
    // Events read during a roundtrip may still wait in the queue.
    wl_display_dispatch_pending(display_);
    flush();
}

bool WaylandClient::broken() const { return wl_display_get_error(display_) != 0; }

void WaylandClient::dispatchReadable() {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            checkBroken();
            return;
        }
    }
    // The socket is readable, so this does not block.
    wl_display_read_events(display_);
    wl_display_dispatch_pending(display_);
    flush();
}

void WaylandClient::checkBroken() {
    if (!broken() || lostReported_) return;
    lostReported_ = true;
    if (notifier_) notifier_->setEnabled(false);
    Q_EMIT lost();
}

}  // namespace talvo
