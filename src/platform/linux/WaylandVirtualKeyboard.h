#pragma once

#include "platform/KeySynthesizer.h"

#include <QByteArray>
#include <QObject>

#include <memory>

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace talvo {

class WaylandClient;
class WaylandSeatKeymap;

// Types the paste chord on a wlroots compositor through a virtual keyboard of its own
// on the seat. The keyboard carries the keymap the seat announced (the user's layout), so
// its key codes mean to the focused program what they mean on the user's keyboard; the
// compositor gives the program this keyboard's modifiers, so modifiers the user still
// holds on theirs are not mixed into the chord. Main thread only.
class WaylandVirtualKeyboard final : public QObject, public KeySynthesizer {
    Q_OBJECT
public:
    // Null when the connection offers no seat or no virtual-keyboard manager.
    static std::unique_ptr<WaylandVirtualKeyboard> create(std::unique_ptr<WaylandClient> client);
    ~WaylandVirtualKeyboard() override;

    bool canSynthesize() override;
    // Wayland gives other programs' windows no name: under sway its IPC tells, elsewhere
    // it is empty (the chord is then Ctrl+V).
    QStringList focusedWindowClass() override;
    // Sets no modifier but the chord's, presses them, taps the key that gives "v" (or
    // Insert) in the layout in force, and lets go in reverse.
    void pasteShortcut(PasteChord chord) override;

    // The keymap the seat announced last (XKB text), for tests; empty before it did.
    QByteArray seatKeymap() const;

private:
    WaylandVirtualKeyboard(std::unique_ptr<WaylandClient> client, wl_seat* seat,
                           zwp_virtual_keyboard_manager_v1* manager);
    bool uploadKeymap(const QByteArray& keymap);

    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<WaylandSeatKeymap> seat_;
    zwp_virtual_keyboard_manager_v1* manager_;
    zwp_virtual_keyboard_v1* virtualKeyboard_ = nullptr;
    QByteArray uploaded_;
};

}  // namespace talvo
