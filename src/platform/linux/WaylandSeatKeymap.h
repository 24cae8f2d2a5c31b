#pragma once

#include <QByteArray>

#include <cstdint>

struct wl_keyboard;
struct wl_seat;

namespace talvo {

// The keymap a Wayland seat announces to its clients (the user's layout, in XKB text),
// followed as it changes. Events arrive through the connection's own dispatching.
class WaylandSeatKeymap {
public:
    // Takes the seat; listens to it on the seat's connection.
    explicit WaylandSeatKeymap(wl_seat* seat);
    ~WaylandSeatKeymap();
    WaylandSeatKeymap(const WaylandSeatKeymap&) = delete;
    WaylandSeatKeymap& operator=(const WaylandSeatKeymap&) = delete;

    wl_seat* seat() const { return seat_; }
    // The keymap the seat announced last; empty before it did (no keyboard yet).
    const QByteArray& announced() const { return announced_; }
    // The announced keymap, else xkbcommon's default one (XKB_DEFAULT_*, else "us").
    QByteArray inForce() const;

private:
    void capabilities(std::uint32_t caps);
    void keymapArrived(int fd, std::uint32_t size);

    wl_seat* seat_;
    wl_keyboard* keyboard_ = nullptr;
    QByteArray announced_;

    friend struct SeatKeymapCallbacks;
};

}  // namespace talvo
