#include "platform/linux/KwinFakeInput.h"

#include "base/AppLog.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandSeatKeymap.h"
#include "platform/linux/XkbKeyLookup.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace talvo {
namespace {

constexpr int kTimeoutMs = 1000;
constexpr std::uint32_t kKeyboardKeysSince = 4;

// Every modifier key a keymap may have: a release of one that is not down changes nothing.
constexpr xkb_keysym_t kModifierKeys[] = {
    XKB_KEY_Shift_L, XKB_KEY_Shift_R, XKB_KEY_Control_L,        XKB_KEY_Control_R,
    XKB_KEY_Alt_L,   XKB_KEY_Alt_R,   XKB_KEY_Super_L,          XKB_KEY_Super_R,
    XKB_KEY_Meta_L,  XKB_KEY_Meta_R,  XKB_KEY_ISO_Level3_Shift, XKB_KEY_ISO_Level5_Shift};

}  // namespace

std::unique_ptr<KwinFakeInput> KwinFakeInput::create(std::unique_ptr<WaylandClient> client) {
    if (!client) return nullptr;
    auto* seat = static_cast<wl_seat*>(client->bind(&wl_seat_interface, 5));
    std::uint32_t version = 0;
    auto* fakeInput = static_cast<org_kde_kwin_fake_input*>(
        client->bind(&org_kde_kwin_fake_input_interface, kKeyboardKeysSince, &version));
    if (!seat || !fakeInput || version < kKeyboardKeysSince) {
        if (seat) wl_seat_destroy(seat);
        if (fakeInput) org_kde_kwin_fake_input_destroy(fakeInput);
        return nullptr;
    }
    auto seatKeymap = std::make_unique<WaylandSeatKeymap>(seat);
    org_kde_kwin_fake_input_authenticate(fakeInput, "Talvo", "Dicteren: de tekst plakken / Dictation: paste the text");
    std::unique_ptr<KwinFakeInput> input(new KwinFakeInput(std::move(client), std::move(seatKeymap), fakeInput));
    // The seat's capabilities and, with a keyboard, its keymap.
    input->client_->roundtrip(kTimeoutMs);
    input->client_->roundtrip(kTimeoutMs);
    input->client_->watch();
    return input;
}

KwinFakeInput::KwinFakeInput(std::unique_ptr<WaylandClient> client, std::unique_ptr<WaylandSeatKeymap> seat,
                             org_kde_kwin_fake_input* fakeInput)
    : client_(std::move(client)), seat_(std::move(seat)), fakeInput_(fakeInput) {
    connect(client_.get(), &WaylandClient::lost, this,
            [] { appLog(QStringLiteral("KWin-invoer: verbinding met de samensteller verbroken")); });
}

KwinFakeInput::~KwinFakeInput() {
    org_kde_kwin_fake_input_destroy(fakeInput_);
    seat_.reset();
    client_->flush();
}

bool KwinFakeInput::canSynthesize() { return !client_->broken(); }

void KwinFakeInput::pasteShortcut(PasteChord chord) {
    if (client_->broken()) return;
    const QByteArray keymapText = seat_->inForce();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_string(context, keymapText.constData(),
                                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
    std::optional<ChordKeys> keys = keymap ? chordKeys(keymap, chord, 0) : std::nullopt;
    std::vector<std::uint32_t> modifierKeys;
    if (keymap) {
        for (const xkb_keysym_t sym : kModifierKeys) {
            if (auto key = keyGivingSymbol(keymap, sym, 0);
                key && std::find(modifierKeys.begin(), modifierKeys.end(), key->keycode) == modifierKeys.end())
                modifierKeys.push_back(key->keycode);
        }
    }
    const bool readable = keymap != nullptr;
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!readable) appLog(QStringLiteral("KWin-invoer: de toetsindeling van de seat is niet te lezen"));
    if (!keys) return;

    // xkb key codes are evdev codes + 8; the protocol speaks evdev.
    auto send = [&](std::uint32_t keycode, bool press) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput_, keycode - 8,
                                             press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    for (const std::uint32_t key : modifierKeys) send(key, false);
    for (const ChordKeys::Modifier& m : keys->modifiers) send(m.keycode, true);
    send(keys->key.keycode, true);
    send(keys->key.keycode, false);
    std::reverse(keys->modifiers.begin(), keys->modifiers.end());
    for (const ChordKeys::Modifier& m : keys->modifiers) send(m.keycode, false);
    client_->flush();
}

}  // namespace talvo
