#pragma once

namespace talvo {

class LoginItem;
class MainQueue;
class SoundPlayer;
class StatusBar;

// The operating-system services the application uses, handed in by main() (the Linux
// ones) or by a test (fakes where the real thing cannot run).
struct PlatformServices {
    MainQueue& mainQueue;
    StatusBar& statusBar;
    SoundPlayer& soundPlayer;
    LoginItem& loginItem;
};

}  // namespace talvo
