#pragma once
// KWin's fake input as a keyboard of evdev codes: keys a test presses on KWin's seat, as
// a physical keyboard would, so KWin's global shortcuts see them. KWin offers the
// interface only to a program whose desktop entry names it, found by the absolute path
// in Exec=; the constructor writes that entry for this test program and rebuilds the
// KService cache (further entries a test wrote before are taken in with it).
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fake-input-client-protocol.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace talvo::test {

class KwinFakeKeyboard {
public:
    explicit KwinFakeKeyboard(const QString& entryName = QStringLiteral("talvo-test-keyboard")) {
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(folder);
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        writeFile(folder + QLatin1Char('/') + entryName + QStringLiteral(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Talvo test\nExec=" + QFile::encodeName(self) +
                      "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
        QProcess sycoca;
        sycoca.start(qEnvironmentVariable("TALVO_TEST_KBUILDSYCOCA"), {});
        if (!sycoca.waitForFinished(30000) || sycoca.exitCode() != 0) return;
        // KWin 6 takes in rebuilt desktop entries in its own time: connect again until it does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!connect() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (input_) org_kde_kwin_fake_input_authenticate(input_, "Talvo test", "keys for the hotkey test");
    }
    KwinFakeKeyboard(const KwinFakeKeyboard&) = delete;
    KwinFakeKeyboard& operator=(const KwinFakeKeyboard&) = delete;
    ~KwinFakeKeyboard() {
        if (input_) org_kde_kwin_fake_input_destroy(input_);
        if (display_) wl_display_disconnect(display_);
    }

    bool ready() const { return input_ != nullptr; }

    // Returns once KWin has handled the event.
    bool key(uint32_t evdev, bool press) {
        org_kde_kwin_fake_input_keyboard_key(input_, evdev,
                                             press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        return wl_display_roundtrip(display_) >= 0;
    }

private:
    bool connect() {
        if (display_) wl_display_disconnect(display_);
        display_ = wl_display_connect(nullptr);
        if (!display_) return false;
        wl_registry* registry = wl_display_get_registry(display_);
        static const wl_registry_listener listener{
            [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
                if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < 4) return;
                static_cast<KwinFakeKeyboard*>(data)->input_ = static_cast<org_kde_kwin_fake_input*>(
                    wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 4));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        return input_ != nullptr;
    }

    wl_display* display_ = nullptr;
    org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace talvo::test
