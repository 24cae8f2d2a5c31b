#include "platform/linux/WaylandSeatKeymap.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace talvo {

struct SeatKeymapCallbacks {
    static WaylandSeatKeymap* self(void* data) { return static_cast<WaylandSeatKeymap*>(data); }

    static void capabilities(void* data, wl_seat*, std::uint32_t caps) { self(data)->capabilities(caps); }
    static void name(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seatListener{capabilities, name};

    static void keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            self(data)->keymapArrived(fd, size);
        } else {
            ::close(fd);
        }
    }
    static void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t) {}
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static constexpr wl_keyboard_listener keyboardListener{keymap, enter, leave, key, modifiers, repeatInfo};
};

WaylandSeatKeymap::WaylandSeatKeymap(wl_seat* seat) : seat_(seat) {
    wl_seat_add_listener(seat_, &SeatKeymapCallbacks::seatListener, this);
}

WaylandSeatKeymap::~WaylandSeatKeymap() {
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    wl_seat_destroy(seat_);
}

QByteArray WaylandSeatKeymap::inForce() const {
    if (!announced_.isEmpty()) return announced_;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return {};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    QByteArray result;
    if (keymap) {
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        result = QByteArray(text);
        std::free(text);  // NOLINT(cppcoreguidelines-no-malloc): xkbcommon's allocation
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return result;
}

void WaylandSeatKeymap::capabilities(std::uint32_t caps) {
    const bool hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &SeatKeymapCallbacks::keyboardListener, this);
    } else if (!hasKeyboard && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
}

void WaylandSeatKeymap::keymapArrived(int fd, std::uint32_t size) {
    void* map = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return;
    // The text ends in a NUL that is counted in size.
    const char* text = static_cast<const char*>(map);
    announced_ = QByteArray(text, static_cast<qsizetype>(strnlen(text, size)));
    munmap(map, size);
}

}  // namespace talvo
