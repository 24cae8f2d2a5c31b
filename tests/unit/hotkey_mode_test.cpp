// The hotkey modes: synthetic presses and releases through the key monitor and the
// router into dictation, with the test clock and a microphone fed by hand.
#include "AppHarness.h"
#include "KeyEvents.h"

#include "dictation/Dictation.h"
#include "platform/KeyMonitor.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

constexpr std::uint16_t kRightCommand = 54;
constexpr std::uint16_t kF5 = 96;
constexpr std::uint16_t kEscape = 53;

class HotkeyModeTest : public ::testing::Test {
protected:
    void launch(const char* mode, bool f5) {
        const QByteArray hotkey =
            f5 ? R"("hotkey": "custom", "custom_keycode": 96, "custom_label": "F5", "custom_is_modifier": false)"
               : R"("hotkey": "rechter-command")";
        h.writeConfig(R"({"app_language": "en", "engine": "local", "hotkey_mode": ")" + QByteArray(mode) + "\", " +
                      hotkey + "}");
        sent = 0;
        auto engines = test::enginesThatNeverFinish();
        // A recording handed to the local engine stays there: the dictation stays busy.
        engines.background = [this](std::function<void()>) { ++sent; };
        h.launch(std::move(engines));
        platform().mainQueue.runPending();
    }
    void send(const KeyEvent& e) {
        platform().keyMonitor.send(e);
        platform().mainQueue.runPending();
    }
    // Steps, blank-separated: P and R press and release the hotkey, p and r the F5
    // hotkey, k a key repeat of F5, E is Escape, T is `talvo --toggle` (as a desktop's
    // keybinding runs it), a number is that many seconds of speech with the clock moving
    // along.
    void play(const QString& steps) {
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("P")) {
                send(test::flagsChanged(kRightCommand, kFlagCommand));
            } else if (step == QLatin1String("R")) {
                send(test::flagsChanged(kRightCommand, kFlagNone));
            } else if (step == QLatin1String("p")) {
                send(test::keyEvent(KeyEvent::Type::KeyDown, kF5));
            } else if (step == QLatin1String("r")) {
                send(test::keyEvent(KeyEvent::Type::KeyUp, kF5));
            } else if (step == QLatin1String("k")) {
                send(test::keyEvent(KeyEvent::Type::KeyDown, kF5, kFlagNone, true));
            } else if (step == QLatin1String("E")) {
                send(test::keyEvent(KeyEvent::Type::KeyDown, kEscape));
            } else if (step == QLatin1String("T")) {
                h.app->perform(InstanceCommand::Toggle);
                platform().mainQueue.runPending();
            } else {
                const double seconds = step.toDouble();
                platform().audioInput.feed(seconds, 0.5f);
                platform().mainQueue.advance(seconds);
            }
        }
    }
    test::FakePlatform& platform() { return h.platform; }
    Dictation& dictation() { return h.app->dictation(); }

    test::AppHarness h;
    int sent = 0;
};

TEST_F(HotkeyModeTest, PressAndReleaseSequencesPerMode) {
    using S = DictationState;
    struct Case {
        const char* mode;
        const char* steps;
        S state;
        int sent;            // recordings handed to the engine
        const char* status;  // the status line, or empty for any
    };
    const Case cases[] = {
        // Toggle: releases do nothing; the second press stops.
        {"toggle", "P 1.0 R", S::Recording, 0, "Recording… Right Super = stop, Esc = cancel"},
        {"toggle", "P 1.0 R P R", S::Transcribing, 1, ""},
        // Hold: the release stops; a short hold meets the too-short rule as a short
        // toggle does; Escape during the hold cancels and the release after it is idle.
        {"hold", "P 0.5", S::Recording, 0, "Recording… release Right Super = stop, Esc = cancel"},
        {"hold", "P 1.0 R", S::Transcribing, 1, ""},
        {"hold", "P 0.2 R", S::Idle, 0, "Recording too short"},
        {"hold", "P 1.0 E R", S::Idle, 0, "Recording cancelled"},
        {"hold", "P 1.0 E R P 1.0 R", S::Transcribing, 1, ""},
        // A press while the last one is transcribed starts nothing.
        {"hold", "P 1.0 R P 1.0 R", S::Transcribing, 1, ""},
        // An ordinary key as the hotkey: its repeats while held change nothing.
        {"hold", "p 0.5 k k 0.5 r", S::Transcribing, 1, ""},
        // Auto: a tap toggles, a hold records until the release.
        {"auto", "P 0.1 R", S::Recording, 0, "Recording… Right Super = stop, Esc = cancel"},
        {"auto", "P 0.29 R 1.0", S::Recording, 0, ""},
        {"auto", "P 0.1 R 1.0 P R", S::Transcribing, 1, ""},
        {"auto", "P 1.0 R", S::Transcribing, 1, ""},
        {"auto", "P 0.31 R", S::Idle, 0, "Recording too short"},
        {"auto", "P 0.1 R 1.0 E", S::Idle, 0, "Recording cancelled"},
        {"auto", "P 1.0 E R", S::Idle, 0, "Recording cancelled"},
        {"auto", "p 1.0 r", S::Transcribing, 1, ""},
        // GNOME's keybinding runs talvo --toggle again for each repeat of a held key
        // (after the repeat delay, then some 30 times a second): one press. A toggle once
        // the repeats have stopped for a moment is the next press.
        {"toggle", "T 0.6 T 0.04 T 0.04 T 0.04 T", S::Recording, 0, ""},
        {"toggle", "T 0.6 T 0.04 T 1.5 T", S::Transcribing, 1, ""},
        {"hold", "T 1.5 T", S::Transcribing, 1, ""},
        // A mode Talvo does not know works as the toggle.
        {"push", "P 1.0 R", S::Recording, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + c.steps);
        const QString steps = QString::fromLatin1(c.steps);
        launch(c.mode, steps.contains(QLatin1Char('p')));
        play(steps);
        EXPECT_EQ(dictation().state(), c.state);
        EXPECT_EQ(sent, c.sent);
        if (*c.status) {
            EXPECT_EQ(dictation().statusLine(), QString::fromUtf8(c.status));
        }
    }
}

// The menu's toggle and `talvo --toggle` act the same in every mode, and a hold mode's
// press stops a recording they started.
TEST_F(HotkeyModeTest, TheMenuToggleStaysAToggleAndAPressStopsWhatItStarted) {
    launch("hold", false);
    dictation().toggle();
    play("1.0");
    ASSERT_TRUE(dictation().isRecording());
    play("P");
    EXPECT_EQ(dictation().state(), DictationState::Transcribing);
    play("R");
    EXPECT_EQ(sent, 1);
}

}  // namespace
