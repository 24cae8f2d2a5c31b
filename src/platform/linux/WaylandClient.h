#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_interface;
struct wl_registry;

namespace talvo {

// A Wayland connection of its own, separate from Qt's (Talvo's windows may not be on
// Wayland at all), whose events are dispatched from the Qt event loop. Main thread only.
class WaylandClient final : public QObject {
    Q_OBJECT
public:
    struct Global {
        std::uint32_t name;
        QString interface;
        std::uint32_t version;
    };

    // Connects to WAYLAND_DISPLAY and reads the registry, waiting at most timeoutMs for
    // the compositor. None when there is no compositor or it does not answer in time.
    static std::unique_ptr<WaylandClient> connect(int timeoutMs);
    ~WaylandClient() override;
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    wl_display* display() const { return display_; }
    const std::vector<Global>& globals() const { return globals_; }
    bool offers(const char* interface) const;
    // Binds the first global of this interface at its version, at most maxVersion. Null
    // when it is not offered.
    void* bind(const wl_interface* interface, std::uint32_t maxVersion, std::uint32_t* boundVersion = nullptr);

    // Sends what is queued and waits until the compositor has handled it and its answers
    // are dispatched, at most timeoutMs. False on a timeout or a broken connection.
    bool roundtrip(int timeoutMs);
    // Sends what is queued without waiting.
    void flush();
    // Starts dispatching events from the Qt event loop.
    void watch();
    bool broken() const;

Q_SIGNALS:
    // The compositor closed the connection or reported a protocol error.
    void lost();

private:
    explicit WaylandClient(wl_display* display);
    void dispatchReadable();
    void checkBroken();

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
    QSocketNotifier* notifier_ = nullptr;
    bool lostReported_ = false;
};

}  // namespace talvo
