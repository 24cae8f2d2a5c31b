#pragma once

#include "platform/KeySynthesizer.h"

#include <QObject>

#include <memory>

struct org_kde_kwin_fake_input;

namespace talvo {

class WaylandClient;
class WaylandSeatKeymap;

// Types the paste chord on KDE's KWin through its fake-input protocol. KWin offers it
// only to a program whose desktop entry, found by the program's absolute path in Exec=,
// names org_kde_kwin_fake_input in X-KDE-Wayland-Interfaces. Its keys go through KWin's
// one keyboard state, with the user's layout: so the chord's keys are those of the seat's
// keymap, and modifiers the user still holds are released first. Main thread only.
class KwinFakeInput final : public QObject, public KeySynthesizer {
    Q_OBJECT
public:
    // Null when the connection offers no seat or no fake input (keyboard keys need its
    // version 4).
    static std::unique_ptr<KwinFakeInput> create(std::unique_ptr<WaylandClient> client);
    ~KwinFakeInput() override;

    bool canSynthesize() override;
    // Wayland gives other programs' windows no name.
    QStringList focusedWindowClass() override { return {}; }
    void pasteShortcut(PasteChord chord) override;

private:
    KwinFakeInput(std::unique_ptr<WaylandClient> client, std::unique_ptr<WaylandSeatKeymap> seat,
                  org_kde_kwin_fake_input* fakeInput);

    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<WaylandSeatKeymap> seat_;
    org_kde_kwin_fake_input* fakeInput_;
};

}  // namespace talvo
