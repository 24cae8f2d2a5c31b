#pragma once

namespace talvo {

class AudioInput;
class KeyMonitor;
class KeySynthesizer;
class LoginItem;
class MainQueue;
class OutputVolume;
class PasteConsent;
class Pasteboard;
class SecretStore;
class ShortcutService;
class SoundPlayer;
class StatusBar;
class UrlOpener;

// The operating-system services the application uses, handed in by main() (the Linux
// ones) or by a test (fakes where the real thing cannot run).
struct PlatformServices {
    MainQueue& mainQueue;
    StatusBar& statusBar;
    SoundPlayer& soundPlayer;
    LoginItem& loginItem;
    UrlOpener& urlOpener;
    AudioInput& audioInput;
    OutputVolume& outputVolume;
    KeyMonitor& keyMonitor;
    Pasteboard& pasteboard;
    KeySynthesizer& keySynthesizer;
    SecretStore& secretStore;
    // The desktop's own binding of the hotkey on Wayland; none on X11 and in tests.
    ShortcutService* shortcutService = nullptr;
    // Where typing keys waits for the user's consent (the RemoteDesktop portal); else none.
    PasteConsent* pasteConsent = nullptr;
};

}  // namespace talvo
