#include "platform/linux/WaylandDataControlPasteboard.h"

#include "base/AppLog.h"
#include "platform/linux/PipeWriter.h"
#include "platform/linux/WaylandClient.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <csignal>

namespace talvo {

// The text types X11 and Wayland programs ask for; all of them get UTF-8, as the other
// Wayland clipboard tools hand out.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

struct DataControlCallbacks {
    static WaylandDataControlPasteboard* self(void* data) { return static_cast<WaylandDataControlPasteboard*>(data); }

    static void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        self(data)->offerTypes_[offer].push_back(QString::fromUtf8(type));
    }
    static constexpr zwlr_data_control_offer_v1_listener offerListener{offerType};

    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        self(data)->offerTypes_[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &offerListener, data);
    }
    static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        self(data)->replaceOffer(self(data)->clipboardOffer_, offer);
    }
    static void finished(void* data, zwlr_data_control_device_v1* device) {
        appLog(QStringLiteral("Wayland-klembord: de samensteller beëindigde de data-control"));
        zwlr_data_control_device_v1_destroy(device);
        self(data)->device_ = nullptr;
    }
    static void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        self(data)->replaceOffer(self(data)->primaryOffer_, offer);
    }
    static constexpr zwlr_data_control_device_v1_listener deviceListener{dataOffer, selection, finished,
                                                                         primarySelection};

    static void send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd) {
        self(data)->send(source, type, fd);
    }
    static void cancelled(void* data, zwlr_data_control_source_v1* source) { self(data)->cancelled(source); }
    static constexpr zwlr_data_control_source_v1_listener sourceListener{send, cancelled};
};

std::unique_ptr<WaylandDataControlPasteboard> WaylandDataControlPasteboard::create(
    std::unique_ptr<WaylandClient> client, std::unique_ptr<Pasteboard> fallback) {
    if (!client) return nullptr;
    auto* seat = static_cast<wl_seat*>(client->bind(&wl_seat_interface, 1));
    std::uint32_t version = 0;
    auto* manager =
        static_cast<zwlr_data_control_manager_v1*>(client->bind(&zwlr_data_control_manager_v1_interface, 2, &version));
    if (!seat || !manager) {
        if (seat) wl_seat_destroy(seat);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        return nullptr;
    }
    return std::unique_ptr<WaylandDataControlPasteboard>(
        new WaylandDataControlPasteboard(std::move(client), std::move(fallback), seat, manager, version));
}

WaylandDataControlPasteboard::WaylandDataControlPasteboard(std::unique_ptr<WaylandClient> client,
                                                           std::unique_ptr<Pasteboard> fallback, wl_seat* seat,
                                                           zwlr_data_control_manager_v1* manager, std::uint32_t version)
    : client_(std::move(client)), fallback_(std::move(fallback)), seat_(seat), manager_(manager), version_(version) {
    // A reader that goes away mid-transfer must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &DataControlCallbacks::deviceListener, this);
    connect(client_.get(), &WaylandClient::lost, this, [this] {
        clipboard_ = primary_ = nullptr;
        appLog(QStringLiteral("Wayland-klembord: verbinding met de samensteller verbroken"));
    });
    client_->watch();
}

WaylandDataControlPasteboard::~WaylandDataControlPasteboard() {
    for (auto& [source, text] : sources_) zwlr_data_control_source_v1_destroy(source);
    if (clipboardOffer_) zwlr_data_control_offer_v1_destroy(clipboardOffer_);
    if (primaryOffer_) zwlr_data_control_offer_v1_destroy(primaryOffer_);
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    zwlr_data_control_manager_v1_destroy(manager_);
    wl_seat_destroy(seat_);
    client_->flush();
}

zwlr_data_control_source_v1* WaylandDataControlPasteboard::offer(const QString& text) {
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source, &DataControlCallbacks::sourceListener, this);
    auto& formats = sources_[source];
    const QByteArray utf8 = text.toUtf8();
    for (const char* type : kTextTypes) {
        zwlr_data_control_source_v1_offer(source, type);
        formats[QString::fromLatin1(type)] = utf8;
    }
    return source;
}

zwlr_data_control_source_v1* WaylandDataControlPasteboard::offer(const ClipboardContents& contents) {
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source, &DataControlCallbacks::sourceListener, this);
    auto& formats = sources_[source];
    for (const auto& [type, bytes] : contents.formats) {
        zwlr_data_control_source_v1_offer(source, type.toUtf8().constData());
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
        zwlr_data_control_offer_v1_receive(clipboardOffer_, type.toUtf8().constData(), fds[1]);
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
    zwlr_data_control_device_v1_set_selection(device_, clipboard_);
    client_->flush();
}

bool WaylandDataControlPasteboard::holdsOwnContents() {
    if (!usable()) return fallback_ && fallback_->holdsOwnContents();
    // Events of a client that took the clipboard meanwhile are read first.
    client_->roundtrip(500);
    return ownsClipboard();
}

bool WaylandDataControlPasteboard::usable() const { return device_ && !client_->broken(); }

void WaylandDataControlPasteboard::setString(const QString& text) {
    if (!usable()) {
        if (fallback_) fallback_->setString(text);
        return;
    }
    clipboard_ = offer(text);
    zwlr_data_control_device_v1_set_selection(device_, clipboard_);
    client_->flush();
}

void WaylandDataControlPasteboard::setSelection(const QString& text) {
    if (!usable()) {
        if (fallback_) fallback_->setSelection(text);
        return;
    }
    if (version_ < 2) return;
    primary_ = offer(text);
    zwlr_data_control_device_v1_set_primary_selection(device_, primary_);
    client_->flush();
}

void WaylandDataControlPasteboard::send(zwlr_data_control_source_v1* source, const char* type, int fd) {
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

void WaylandDataControlPasteboard::cancelled(zwlr_data_control_source_v1* source) {
    if (clipboard_ == source) clipboard_ = nullptr;
    if (primary_ == source) primary_ = nullptr;
    sources_.erase(source);
    zwlr_data_control_source_v1_destroy(source);
}

void WaylandDataControlPasteboard::replaceOffer(zwlr_data_control_offer_v1*& slot, zwlr_data_control_offer_v1* offer) {
    if (slot && slot != offer) {
        offerTypes_.erase(slot);
        zwlr_data_control_offer_v1_destroy(slot);
    }
    slot = offer;
}

}  // namespace talvo
