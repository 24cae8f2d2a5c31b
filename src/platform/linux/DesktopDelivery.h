#pragma once

#include "platform/DesktopBackends.h"

#include <memory>

namespace talvo {

class KeySynthesizer;
class PasteConsent;
class Pasteboard;
class SyntheticKeyLedger;
class WaylandClient;

// Before QApplication: under a Wayland session with Xwayland, Talvo's windows go on Qt's
// xcb platform unless the user chose a platform (QT_QPA_PLATFORM). True when it set the
// variable, which the caller then removes again once Qt has read it, so that programs
// Talvo starts (a browser for a link) get the user's own environment.
bool keepWindowsOnXcb();

// The session's capabilities: the environment, the Wayland registry (a short connection
// of its own) and the portals on the session bus. Each question to the compositor or the
// bus has a deadline, so a hung service costs at most a fraction of a second. After
// QApplication. The Wayland connection it made is handed to keep, if given, for the
// clipboard to go on with.
DesktopCapabilities probeDesktop(std::unique_ptr<WaylandClient>* keep = nullptr);

// The clipboard and keystroke mechanisms chosen for this session, made at start-up.
class DesktopDelivery {
public:
    // probeConnection: the probe's Wayland connection, if kept; the clipboard uses it
    // rather than connecting again.
    DesktopDelivery(const DesktopCapabilities& capabilities, SyntheticKeyLedger& ownKeys,
                    std::unique_ptr<WaylandClient> probeConnection = nullptr);
    ~DesktopDelivery();
    DesktopDelivery(const DesktopDelivery&) = delete;
    DesktopDelivery& operator=(const DesktopDelivery&) = delete;

    Pasteboard& pasteboard() { return *pasteboard_; }
    KeySynthesizer& keySynthesizer() { return *keySynthesizer_; }
    // The keystroke's consent where it needs one (the RemoteDesktop portal), else null.
    PasteConsent* pasteConsent() { return pasteConsent_; }
    // The mechanisms in force, one line.
    const QString& description() const { return description_; }

private:
    std::unique_ptr<Pasteboard> pasteboard_;
    std::unique_ptr<KeySynthesizer> keySynthesizer_;
    PasteConsent* pasteConsent_ = nullptr;
    QString description_;
};

}  // namespace talvo
