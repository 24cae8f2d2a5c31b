#include "platform/linux/WaylandDataControlPasteboard.h"

#include "base/AppLog.h"
#include "platform/linux/PipeWriter.h"
#include "platform/linux/WaylandClient.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <csignal>

namespace talvo {

// One data-control protocol's requests, on its objects held as plain proxies.
struct DataControlProtocol {
    const wl_interface* manager;
    std::uint32_t maxVersion;
    std::uint32_t primaryFrom;  // the version that brought the primary selection
    wl_proxy* (*createSource)(wl_proxy* manager);
    wl_proxy* (*getDevice)(wl_proxy* manager, wl_seat* seat);
    void (*destroyManager)(wl_proxy* manager);
    void (*setSelection)(wl_proxy* device, wl_proxy* source);
    void (*setPrimarySelection)(wl_proxy* device, wl_proxy* source);
    void (*destroyDevice)(wl_proxy* device);
    void (*offer)(wl_proxy* source, const char* type);
    void (*destroySource)(wl_proxy* source);
    void (*receive)(wl_proxy* offer, const char* type, int fd);
    void (*destroyOffer)(wl_proxy* offer);
};

namespace {

template <class T>
T* as(wl_proxy* proxy) {
    return reinterpret_cast<T*>(proxy);
}
template <class T>
wl_proxy* proxy(T* object) {
    return reinterpret_cast<wl_proxy*>(object);
}

// The generated functions of one protocol, named by its prefix.
#define TALVO_DATA_CONTROL_PROTOCOL(p, maxVersion, primaryFrom)                                                        \
    DataControlProtocol {                                                                                              \
        &p##_manager_v1_interface, maxVersion, primaryFrom,                                                            \
            [](wl_proxy* m) { return proxy(p##_manager_v1_create_data_source(as<p##_manager_v1>(m))); },               \
            [](wl_proxy* m, wl_seat* seat) {                                                                           \
                return proxy(p##_manager_v1_get_data_device(as<p##_manager_v1>(m), seat));                             \
            },                                                                                                         \
            [](wl_proxy* m) { p##_manager_v1_destroy(as<p##_manager_v1>(m)); },                                        \
            [](wl_proxy* d, wl_proxy* s) { p##_device_v1_set_selection(as<p##_device_v1>(d), as<p##_source_v1>(s)); }, \
            [](wl_proxy* d, wl_proxy* s) {                                                                             \
                p##_device_v1_set_primary_selection(as<p##_device_v1>(d), as<p##_source_v1>(s));                       \
            },                                                                                                         \
            [](wl_proxy* d) { p##_device_v1_destroy(as<p##_device_v1>(d)); },                                          \
            [](wl_proxy* s, const char* type) { p##_source_v1_offer(as<p##_source_v1>(s), type); },                    \
            [](wl_proxy* s) { p##_source_v1_destroy(as<p##_source_v1>(s)); },                                          \
            [](wl_proxy* o, const char* type, int fd) { p##_offer_v1_receive(as<p##_offer_v1>(o), type, fd); },        \
            [](wl_proxy* o) { p##_offer_v1_destroy(as<p##_offer_v1>(o)); },                                            \
    }

// The wlroots protocol has the primary selection from version 2, the standard one always.
const DataControlProtocol kWlr = TALVO_DATA_CONTROL_PROTOCOL(zwlr_data_control, 2, 2);
const DataControlProtocol kExt = TALVO_DATA_CONTROL_PROTOCOL(ext_data_control, 1, 1);
#undef TALVO_DATA_CONTROL_PROTOCOL

// The events, alike in both protocols. libwayland calls a listener by the message's
// signature, so one set of functions on plain proxies serves either.
struct OfferListener {
    void (*offer)(void* data, wl_proxy* offer, const char* type);
};
struct DeviceListener {
    void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct SourceListener {
    void (*send)(void* data, wl_proxy* source, const char* type, int fd);
    void (*cancelled)(void* data, wl_proxy* source);
};

template <class Listener>
void listen(wl_proxy* object, const Listener& listener, void* data) {
    // libwayland takes the table as an array of functions, as the generated code hands it.
    wl_proxy_add_listener(object, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

}  // namespace

// The text types X11 and Wayland programs ask for; all of them get UTF-8, as the other
// Wayland clipboard tools hand out.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

struct DataControlCallbacks {
    static WaylandDataControlPasteboard* self(void* data) { return static_cast<WaylandDataControlPasteboard*>(data); }

    static void offerType(void* data, wl_proxy* offer, const char* type) {
        self(data)->offerTypes_[offer].push_back(QString::fromUtf8(type));
    }
    static constexpr OfferListener offerListener{offerType};

    static void dataOffer(void* data, wl_proxy*, wl_proxy* offer) {
        self(data)->offerTypes_[offer];
        listen(offer, offerListener, data);
    }
    static void selection(void* data, wl_proxy*, wl_proxy* offer) {
        self(data)->replaceOffer(self(data)->clipboardOffer_, offer);
    }
    static void finished(void* data, wl_proxy* device) {
        appLog(QStringLiteral("Wayland-klembord: de samensteller beëindigde de data-control"));
        self(data)->protocol_.destroyDevice(device);
        self(data)->device_ = nullptr;
    }
    static void primarySelection(void* data, wl_proxy*, wl_proxy* offer) {
        self(data)->replaceOffer(self(data)->primaryOffer_, offer);
    }
    static constexpr DeviceListener deviceListener{dataOffer, selection, finished, primarySelection};

    static void send(void* data, wl_proxy* source, const char* type, int fd) { self(data)->send(source, type, fd); }
    static void cancelled(void* data, wl_proxy* source) { self(data)->cancelled(source); }
    static constexpr SourceListener sourceListener{send, cancelled};
};

std::unique_ptr<WaylandDataControlPasteboard> WaylandDataControlPasteboard::create(
    std::unique_ptr<WaylandClient> client, std::unique_ptr<Pasteboard> fallback, Protocol which) {
    if (!client) return nullptr;
    const DataControlProtocol& protocol = which == Protocol::Ext ? kExt : kWlr;
    auto* seat = static_cast<wl_seat*>(client->bind(&wl_seat_interface, 1));
    std::uint32_t version = 0;
    auto* manager = static_cast<wl_proxy*>(client->bind(protocol.manager, protocol.maxVersion, &version));
    if (!seat || !manager) {
        if (seat) wl_seat_destroy(seat);
        if (manager) protocol.destroyManager(manager);
        return nullptr;
    }
    return std::unique_ptr<WaylandDataControlPasteboard>(
        new WaylandDataControlPasteboard(std::move(client), std::move(fallback), protocol, seat, manager, version));
}

WaylandDataControlPasteboard::WaylandDataControlPasteboard(std::unique_ptr<WaylandClient> client,
                                                           std::unique_ptr<Pasteboard> fallback,
                                                           const DataControlProtocol& protocol, wl_seat* seat,
                                                           wl_proxy* manager, std::uint32_t version)
    : client_(std::move(client)),
      fallback_(std::move(fallback)),
      protocol_(protocol),
      seat_(seat),
      manager_(manager),
      version_(version) {
    // A reader that goes away mid-transfer must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    device_ = protocol_.getDevice(manager_, seat_);
    listen(device_, DataControlCallbacks::deviceListener, this);
    connect(client_.get(), &WaylandClient::lost, this, [this] {
        clipboard_ = primary_ = nullptr;
        appLog(QStringLiteral("Wayland-klembord: verbinding met de samensteller verbroken"));
    });
    client_->watch();
}

WaylandDataControlPasteboard::~WaylandDataControlPasteboard() {
    for (auto& [source, text] : sources_) protocol_.destroySource(source);
    if (clipboardOffer_) protocol_.destroyOffer(clipboardOffer_);
    if (primaryOffer_) protocol_.destroyOffer(primaryOffer_);
    if (device_) protocol_.destroyDevice(device_);
    protocol_.destroyManager(manager_);
    wl_seat_destroy(seat_);
    client_->flush();
}

wl_proxy* WaylandDataControlPasteboard::offer(const QString& text) {
    wl_proxy* source = protocol_.createSource(manager_);
    listen(source, DataControlCallbacks::sourceListener, this);
    auto& formats = sources_[source];
    const QByteArray utf8 = text.toUtf8();
    for (const char* type : kTextTypes) {
        protocol_.offer(source, type);
        formats[QString::fromLatin1(type)] = utf8;
    }
    return source;
}

wl_proxy* WaylandDataControlPasteboard::offer(const ClipboardContents& contents) {
    wl_proxy* source = protocol_.createSource(manager_);
    listen(source, DataControlCallbacks::sourceListener, this);
    auto& formats = sources_[source];
    for (const auto& [type, bytes] : contents.formats) {
        protocol_.offer(source, type.toUtf8().constData());
        formats[type] = bytes;
    }
    return source;
}

namespace {

// Reads a pipe to its end, or until the deadline or the size bound; empty on failure.
QByteArray readAll(int fd, const QElapsedTimer& clock, qint64 deadlineMs) {
    constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxBytes) return {};
    }
}

}  // namespace

ClipboardContents WaylandDataControlPasteboard::contents() {
    if (!usable()) return fallback_ ? fallback_->contents() : ClipboardContents{};
    ClipboardContents contents;
    if (clipboard_) {
        for (const auto& [type, bytes] : sources_[clipboard_]) contents.formats.emplace_back(type, bytes);
        return contents;
    }
    if (!clipboardOffer_) return contents;
    // A program that does not answer costs at most this long in all, as on X11.
    constexpr qint64 kDeadlineMs = 1000;
    QElapsedTimer clock;
    clock.start();
    const std::vector<QString> types = offerTypes_[clipboardOffer_];
    for (const QString& type : types) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) break;
        protocol_.receive(clipboardOffer_, type.toUtf8().constData(), fds[1]);
        client_->flush();
        ::close(fds[1]);
        const QByteArray bytes = readAll(fds[0], clock, kDeadlineMs);
        ::close(fds[0]);
        if (!bytes.isEmpty()) contents.formats.emplace_back(type, bytes);
        if (clock.elapsed() >= kDeadlineMs) break;
    }
    return contents;
}

void WaylandDataControlPasteboard::setContents(const ClipboardContents& contents) {
    if (!usable()) {
        if (fallback_) fallback_->setContents(contents);
        return;
    }
    clipboard_ = contents.empty() ? nullptr : offer(contents);
    protocol_.setSelection(device_, clipboard_);
    client_->flush();
}

bool WaylandDataControlPasteboard::holdsOwnContents() {
    if (!usable()) return fallback_ && fallback_->holdsOwnContents();
    // Events of a client that took the clipboard meanwhile are read first.
    client_->roundtrip(500);
    return ownsClipboard();
}

bool WaylandDataControlPasteboard::usable() const { return device_ && !client_->broken(); }

bool WaylandDataControlPasteboard::hasPrimarySelection() const { return version_ >= protocol_.primaryFrom; }

void WaylandDataControlPasteboard::setString(const QString& text) {
    if (!usable()) {
        if (fallback_) fallback_->setString(text);
        return;
    }
    clipboard_ = offer(text);
    protocol_.setSelection(device_, clipboard_);
    client_->flush();
}

void WaylandDataControlPasteboard::setSelection(const QString& text) {
    if (!usable()) {
        if (fallback_) fallback_->setSelection(text);
        return;
    }
    if (!hasPrimarySelection()) return;
    primary_ = offer(text);
    protocol_.setPrimarySelection(device_, primary_);
    client_->flush();
}

void WaylandDataControlPasteboard::send(wl_proxy* source, const char* type, int fd) {
    const auto it = sources_.find(source);
    const auto format =
        it == sources_.end() ? decltype(it->second)::const_iterator{} : it->second.find(QString::fromUtf8(type));
    if (it == sources_.end() || format == it->second.end()) {
        ::close(fd);
        return;
    }
    // Written as the reader takes it: a megabyte does not fit a pipe, and a reader that
    // never reads must not stall the program.
    PipeWriter::start(fd, format->second, this);
}

void WaylandDataControlPasteboard::cancelled(wl_proxy* source) {
    if (clipboard_ == source) clipboard_ = nullptr;
    if (primary_ == source) primary_ = nullptr;
    sources_.erase(source);
    protocol_.destroySource(source);
}

void WaylandDataControlPasteboard::replaceOffer(wl_proxy*& slot, wl_proxy* offer) {
    if (slot && slot != offer) {
        offerTypes_.erase(slot);
        protocol_.destroyOffer(slot);
    }
    slot = offer;
}

}  // namespace talvo
