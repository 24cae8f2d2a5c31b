// The desktop's binding and the hotkey modes: where the desktop reports releases a hold
// mode records while the key is down, and the toggle mode acts on the service's toggle;
// each press does one thing.
#include "AppHarness.h"

#include "dictation/Dictation.h"
#include "platform/ShortcutService.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

class FakeShortcuts final : public ShortcutService {
public:
    ShortcutBinding bind(const ShortcutKey&, bool) override {
        return {ShortcutBinding::State::Bound, QStringLiteral("ok")};
    }
    void unbind() override {}
    bool reportsRelease() const override { return releases; }
    bool releases = true;
};

class DesktopShortcutHoldTest : public ::testing::Test {
protected:
    void launch(const char* mode, bool releases) {
        h.writeConfig(
            R"({"app_language": "en", "engine": "local", "desktop_shortcut_allowed": true, "hotkey_mode": ")" +
            QByteArray(mode) + "\"}");
        shortcuts.releases = releases;
        PlatformServices services = h.platform.services();
        services.shortcutService = &shortcuts;
        h.app.reset();
        h.app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
        h.app->start();
        h.platform.mainQueue.runPending();
    }
    // Steps: P pressed, R released, T toggled (as a service emits them), a number is that
    // many seconds of speech.
    void play(const QString& steps) {
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("P")) {
                Q_EMIT shortcuts.pressed();
            } else if (step == QLatin1String("R")) {
                Q_EMIT shortcuts.released();
            } else if (step == QLatin1String("T")) {
                Q_EMIT shortcuts.toggled();
            } else {
                h.platform.audioInput.feed(step.toDouble(), 0.5f);
                h.platform.mainQueue.advance(step.toDouble());
            }
            h.platform.mainQueue.runPending();
        }
    }

    test::AppHarness h;
    FakeShortcuts shortcuts;
};

TEST_F(DesktopShortcutHoldTest, PressReleaseAndToggleByModeAndDesktop) {
    using S = DictationState;
    struct Case {
        const char* mode;
        bool releases;
        const char* steps;
        S state;
    };
    const Case cases[] = {
        // KDE's order for a key (pressed, toggled, released) and sway's (pressed, released,
        // toggled): the hold mode stops at the release, the toggle mode runs on.
        {"hold", true, "P T 0.5", S::Recording},
        {"hold", true, "P T 1.0 R", S::Transcribing},
        {"hold", true, "P 1.0 R T", S::Transcribing},
        {"toggle", true, "P T 1.0 R", S::Recording},
        {"toggle", true, "P 1.0 R T", S::Recording},
        {"toggle", true, "P T 1.0 R P T", S::Transcribing},
        // A release with no press it belongs to does nothing.
        {"hold", true, "R", S::Idle},
        // A desktop that reports presses only: every mode toggles.
        {"hold", false, "T 1.0", S::Recording},
        {"hold", false, "T 1.0 T", S::Transcribing},
        {"auto", false, "T 1.0 T", S::Transcribing},
    };
    for (const Case& c : cases) {
        launch(c.mode, c.releases);
        play(QString::fromLatin1(c.steps));
        EXPECT_EQ(h.app->dictation().state(), c.state) << c.mode << " " << c.releases << " " << c.steps;
    }
}

}  // namespace
