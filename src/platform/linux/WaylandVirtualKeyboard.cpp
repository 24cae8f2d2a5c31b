#include "platform/linux/WaylandVirtualKeyboard.h"

#include "base/AppLog.h"
#include "platform/linux/SwayFocusedWindow.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandSeatKeymap.h"
#include "platform/linux/XkbKeyLookup.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace talvo {
namespace {

constexpr int kTimeoutMs = 1000;
constexpr int kSwayTimeoutMs = 250;

std::uint32_t nowMs() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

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
    keyboard->uploadKeymap(keyboard->seat_->inForce());
    keyboard->client_->watch();
    return keyboard;
}

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<WaylandClient> client, wl_seat* seat,
                                               zwp_virtual_keyboard_manager_v1* manager)
    : client_(std::move(client)), seat_(std::make_unique<WaylandSeatKeymap>(seat)), manager_(manager) {
    connect(client_.get(), &WaylandClient::lost, this,
            [] { appLog(QStringLiteral("Wayland-toetsenbord: verbinding met de samensteller verbroken")); });
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() {
    if (virtualKeyboard_) zwp_virtual_keyboard_v1_destroy(virtualKeyboard_);
    zwp_virtual_keyboard_manager_v1_destroy(manager_);
    seat_.reset();
    client_->flush();
}

QByteArray WaylandVirtualKeyboard::seatKeymap() const { return seat_->announced(); }

bool WaylandVirtualKeyboard::canSynthesize() { return !client_->broken(); }

QStringList WaylandVirtualKeyboard::focusedWindowClass() {
    // Only sway tells (a terminal there wants Ctrl+Shift+V); elsewhere the chord is Ctrl+V.
    const QString sway = qEnvironmentVariable("SWAYSOCK");
    return sway.isEmpty() ? QStringList() : swayFocusedWindowClass(sway, kSwayTimeoutMs);
}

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
    const QByteArray keymapText = seat_->inForce();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_string(context, keymapText.constData(),
                                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
    std::optional<ChordKeys> keys = keymap ? chordKeys(keymap, chord, 0) : std::nullopt;
    const bool readable = keymap != nullptr;
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!readable) appLog(QStringLiteral("Wayland-toetsenbord: de toetsindeling van de seat is niet te lezen"));
    if (!keys || !uploadKeymap(keymapText)) return;

    // xkb key codes are evdev codes + 8; the protocol speaks evdev.
    auto send = [&](std::uint32_t keycode, bool press) {
        zwp_virtual_keyboard_v1_key(virtualKeyboard_, nowMs(), keycode - 8,
                                    press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    const std::uint32_t layout = keys->key.layout;
    std::uint32_t depressed = 0;
    zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, 0, 0, 0, layout);
    for (const ChordKeys::Modifier& m : keys->modifiers) {
        send(m.keycode, true);
        depressed |= m.mask;
        zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, depressed, 0, 0, layout);
    }
    send(keys->key.keycode, true);
    send(keys->key.keycode, false);
    std::reverse(keys->modifiers.begin(), keys->modifiers.end());
    for (const ChordKeys::Modifier& m : keys->modifiers) {
        send(m.keycode, false);
        depressed &= ~m.mask;
        zwp_virtual_keyboard_v1_modifiers(virtualKeyboard_, depressed, 0, 0, layout);
    }
    client_->flush();
}

}  // namespace talvo
