#include "platform/linux/WaylandVirtualKeyboard.h"

#include "base/AppLog.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/XkbKeyLookup.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace talvo {
namespace {

constexpr int kTimeoutMs = 1000;

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};

std::uint32_t nowMs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The keymap xkbcommon builds from the XKB_DEFAULT_* variables (else "us"), for a seat
// that announced none (no keyboard plugged in yet).
QByteArray defaultKeymap(xkb_context* context) {
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return {};
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    QByteArray result(text);
    free(text);  // NOLINT(cppcoreguidelines-no-malloc): xkbcommon's allocation
    return result;
}

std::optional<std::uint32_t> keycodeOf(xkb_keymap* keymap, xkb_keysym_t keysym) {
    if (auto key = keyGivingSymbol(keymap, keysym, 0)) return key->keycode;
    return std::nullopt;
}

}  // namespace

struct VirtualKeyboardCallbacks {
    static WaylandVirtualKeyboard* self(void* data) { return static_cast<WaylandVirtualKeyboard*>(data); }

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

std::unique_ptr<WaylandVirtualKeyboard> WaylandVirtualKeyboard::create(std::unique_ptr<WaylandClient> client) {
    if (!client) return nullptr;
    auto* seat = static_cast<wl_seat*>(client->bind(&wl_seat_interface, 5));
    auto* manager =
        static_cast<zwp_virtual_keyboard_manager_v1*>(client->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!seat || !manager) {
        if (seat) wl_seat_destroy(seat);
        if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
        return nullptr;
    }
    std::unique_ptr<WaylandVirtualKeyboard> keyboard(new WaylandVirtualKeyboard(std::move(client), seat, manager));
    // The seat's capabilities and, with a keyboard, its keymap.
    keyboard->client_->roundtrip(kTimeoutMs);
    keyboard->client_->roundtrip(kTimeoutMs);
    // Made now rather than at the first paste: a program learns of a new keyboard on the
    // seat only a moment later, and keys sent before that would be lost.
    keyboard->virtualKeyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    keyboard->uploadKeymap(keyboard->keymapInForce());
    keyboard->client_->watch();
    return keyboard;
}

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<WaylandClient> client, wl_seat* seat,
                                               zwp_virtual_keyboard_manager_v1* manager)
    : client_(std::move(client)), seat_(seat), manager_(manager) {
    wl_seat_add_listener(seat_, &VirtualKeyboardCallbacks::seatListener, this);
    connect(client_.get(), &WaylandClient::lost, this,
            [] { appLog(QStringLiteral("Wayland-toetsenbord: verbinding met de samensteller verbroken")); });
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() {
    if (virtualKeyboard_) zwp_virtual_keyboard_v1_destroy(virtualKeyboard_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    zwp_virtual_keyboard_manager_v1_destroy(manager_);
    wl_seat_destroy(seat_);
    client_->flush();
}

void WaylandVirtualKeyboard::capabilities(std::uint32_t caps) {
    const bool hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &VirtualKeyboardCallbacks::keyboardListener, this);
    } else if (!hasKeyboard && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
}

void WaylandVirtualKeyboard::keymapArrived(int fd, std::uint32_t size) {
    void* map = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return;
    // The text ends in a NUL that is counted in size.
    const char* text = static_cast<const char*>(map);
    seatKeymap_ = QByteArray(text, static_cast<qsizetype>(strnlen(text, size)));
    munmap(map, size);
}

bool WaylandVirtualKeyboard::canSynthesize() { return !client_->broken(); }

QByteArray WaylandVirtualKeyboard::keymapInForce() const {
    if (!seatKeymap_.isEmpty()) return seatKeymap_;
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    return context ? defaultKeymap(context.get()) : QByteArray();
}

QStringList WaylandVirtualKeyboard::focusedWindowClass() { return {}; }

bool WaylandVirtualKeyboard::uploadKeymap(const QByteArray& keymap) {
    if (keymap.isEmpty()) return false;
    if (keymap == uploaded_) return true;
    const int fd = memfd_create("talvo-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    const QByteArray bytes = keymap + '\0';
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        ok = n > 0;
        done += std::max<ssize_t>(n, 0);
    }
    if (ok) {
        zwp_virtual_keyboard_v1_keymap(virtualKeyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(bytes.size()));
        uploaded_ = keymap;
    }
    ::close(fd);
    return ok;
}

void WaylandVirtualKeyboard::pasteShortcut(PasteChord chord) {
    if (client_->broken()) return;
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) return;
    const QByteArray keymapText = keymapInForce();
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(xkb_keymap_new_from_string(
        context.get(), keymapText.constData(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        appLog(QStringLiteral("Wayland-toetsenbord: de toetsindeling van de seat is niet te lezen"));
        return;
    }

    struct Modifier {
        std::uint32_t keycode;
        std::uint32_t mask;
    };
    std::vector<Modifier> modifiers;
    auto addModifier = [&](xkb_keysym_t keysym, const char* name) {
        const auto code = keycodeOf(keymap.get(), keysym);
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap.get(), name);
        if (!code || index == XKB_MOD_INVALID) return false;
        modifiers.push_back({*code, 1u << index});
        return true;
    };
    if (chord != PasteChord::ShiftInsert && !addModifier(XKB_KEY_Control_L, XKB_MOD_NAME_CTRL)) return;
    if (chord != PasteChord::CtrlV && !addModifier(XKB_KEY_Shift_L, XKB_MOD_NAME_SHIFT)) return;
    std::optional<KeyInLayout> key;
    if (chord == PasteChord::ShiftInsert) {
        if (auto code = keycodeOf(keymap.get(), XKB_KEY_Insert)) key = KeyInLayout{*code, 0};
    } else {
        key = keyGivingSymbol(keymap.get(), XKB_KEY_v, 0);
    }
    // A V without its Ctrl would type a letter into the user's text.
    if (!key) return;

    if (!uploadKeymap(keymapText)) return;

    // xkb key codes are evdev codes + 8; the protocol speaks evdev.
    auto send = [&](std::uint32_t keycode, bool press) {
        zwp_virtual_keyboard_v1_key(virtualKeyboard_, nowMs(), keycode - 8,
                                    press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    std::uint32_t depressed = 0;
    zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, 0, 0, 0, key->layout);
    for (const Modifier& m : modifiers) {
        send(m.keycode, true);
        depressed |= m.mask;
        zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, depressed, 0, 0, key->layout);
    }
    send(key->keycode, true);
    send(key->keycode, false);
    std::reverse(modifiers.begin(), modifiers.end());
    for (const Modifier& m : modifiers) {
        send(m.keycode, false);
        depressed &= ~m.mask;
        zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, depressed, 0, 0, key->layout);
    }
    client_->flush();
}

}  // namespace talvo
