// Hotkey detection: synthetic key events through the key monitor into the router, and
// what each one posts.
#include "AppHarness.h"
#include "KeyEvents.h"

#include "config/Config.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "hotkeys/HotkeyCapture.h"
#include "platform/KeyMonitor.h"
#include "ui/TrayMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

KeyEvent keyDown(std::uint16_t keyCode, ModifierFlags f = kFlagNone, bool repeat = false) {
    return test::keyEvent(KeyEvent::Type::KeyDown, keyCode, f, repeat);
}

class HotkeyDetectionTest : public ::testing::Test {
protected:
    // A new application on the settings given (the hotkey is read at start-up and kept).
    void launch(const char* lang = "nl", const QByteArray& config = {}) {
        h.writeConfig(!config.isEmpty() ? config : QByteArray(R"({"app_language": ")") + lang + R"("})");
        h.launch(test::enginesThatNeverFinish());
        platform.mainQueue.runPending();
    }
    // Sends one event the way the monitor does; returns how many actions it posted.
    std::size_t send(const KeyEvent& e) {
        platform.keyMonitor.send(e);
        const std::size_t posted = platform.mainQueue.pendingPosts();
        platform.mainQueue.runPending();
        return posted;
    }
    HotkeyCapture& capture() { return h.app->hotkeyCapture(); }
    Dictation& dictation() { return h.app->dictation(); }

    test::AppHarness h;
    test::FakePlatform& platform = h.platform;
};

TEST_F(HotkeyDetectionTest, EachEventPostsOneToggleOrNothing) {
    struct Case {
        const char* name;
        const char* config;  // hotkey settings as config.json members
        KeyEvent event;
        std::size_t toggles;
    };
    const char* rightCommand = R"({"hotkey": "rechter-command"})";
    const char* f5 = R"({"hotkey": "custom", "custom_keycode": 96, "custom_label": "F5", "custom_is_modifier": false})";
    const char* leftCommand = R"({"hotkey": "custom", "custom_keycode": 55, "custom_is_modifier": true})";
    const char* escape = R"({"hotkey": "custom", "custom_keycode": 53, "custom_is_modifier": false})";
    const Case cases[] = {
        {"right Command pressed", rightCommand, test::flagsChanged(54, kFlagCommand), 1},
        {"right Command released", rightCommand, test::flagsChanged(54, kFlagNone), 0},
        {"left Command pressed", rightCommand, test::flagsChanged(55, kFlagCommand), 0},
        {"right Command while left Command and Shift are held", rightCommand,
         test::flagsChanged(54, kFlagCommand | kFlagShift), 1},
        {"another modifier changing while right Command is held", rightCommand,
         test::flagsChanged(56, kFlagCommand | kFlagShift), 0},
        {"a modifier hotkey ignores key-down of its own code", rightCommand, keyDown(54, kFlagCommand), 0},
        {"Escape while idle", rightCommand, keyDown(53), 0},
        {"F5 pressed", f5, keyDown(96), 1},
        {"F5 repeating", f5, keyDown(96, kFlagNone, true), 0},
        {"Shift+F5", f5, keyDown(96, kFlagShift), 1},
        {"Command+F5", f5, keyDown(96, kFlagCommand), 1},
        {"F6 with hotkey F5", f5, keyDown(97), 0},
        {"an ordinary-key hotkey ignores flags", f5, test::flagsChanged(54, kFlagCommand), 0},
        {"fn pressed", R"({"hotkey": "fn"})", test::flagsChanged(63, kFlagFunction), 1},
        {"arrow with the function flag, fn hotkey", R"({"hotkey": "fn"})", keyDown(123, kFlagFunction), 0},
        {"captured left Command", leftCommand, test::flagsChanged(55, kFlagCommand), 1},
        {"right Command with captured left Command", leftCommand, test::flagsChanged(54, kFlagCommand), 0},
        {"Escape as the hotkey, idle", escape, keyDown(53), 1},
        {"a key without a virtual code as the hotkey", R"({"hotkey": "custom", "custom_keycode": 4203})", keyDown(4203),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch("nl", c.config);
        EXPECT_EQ(send(c.event), c.toggles);
        EXPECT_FALSE(capture().isCapturing());
    }
}

TEST_F(HotkeyDetectionTest, EscapeWhileRecordingCancelsInsteadOfReachingTheHotkey) {
    launch("nl", R"({"hotkey": "custom", "custom_keycode": 53, "custom_is_modifier": false})");
    dictation().toggle();
    platform.mainQueue.runPending();  // the microphone's answer
    ASSERT_TRUE(dictation().isRecording());
    // One action either way; with the recording running it is the cancel, not the stop
    // that would send the recording off.
    EXPECT_EQ(send(keyDown(53)), 1u);
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(dictation().state(), DictationState::Idle);
    EXPECT_EQ(dictation().statusLine(), "Opname geannuleerd");
}

TEST_F(HotkeyDetectionTest, CaptureModeHandsEveryEventToCaptureAndTheHotkeyDoesNotAct) {
    launch("en");
    capture().start();
    // The hotkey's own press goes to capture, which takes it as the new key.
    EXPECT_EQ(send(test::flagsChanged(54, kFlagCommand)), 1u);
    EXPECT_FALSE(capture().isCapturing());
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Hotkey is now: Right Super"));

    capture().start();
    EXPECT_EQ(send(keyDown(96)), 1u);
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Hotkey is now: F5"));
    EXPECT_EQ(h.app->settings().config().customKeycode, 96);

    // Escape in capture mode cancels capture, it does not reach the recording test.
    capture().start();
    EXPECT_EQ(send(keyDown(53)), 1u);
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Key selection cancelled"));
}

TEST_F(HotkeyDetectionTest, OwnWindowsGetNoKeyPressWhileCapturing) {
    launch();
    QLineEdit field;
    const auto type = [&](quint32 scanCode) {
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, scanCode, 0, 0, QStringLiteral("a"));
        QApplication::sendEvent(&field, &shortcut);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, scanCode, 0, 0, QStringLiteral("a"));
        QApplication::sendEvent(&field, &press);
    };
    type(38);
    EXPECT_EQ(field.text(), QStringLiteral("a"));

    capture().start();
    type(38);
    EXPECT_EQ(field.text(), QStringLiteral("a"));

    // The monitor's copy of a press ends capture; the window's copy may come after and
    // is still swallowed, once, within half a second.
    KeyEvent f5 = keyDown(96);
    f5.nativeKeyCode = 71;
    send(f5);
    ASSERT_FALSE(capture().isCapturing());
    type(71);
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    type(71);
    EXPECT_EQ(field.text(), QStringLiteral("aa"));

    capture().start();
    send(f5);
    platform.mainQueue.advance(0.5);
    type(71);
    EXPECT_EQ(field.text(), QStringLiteral("aaa"));
    type(38);
    EXPECT_EQ(field.text(), QStringLiteral("aaaa"));
}

TEST_F(HotkeyDetectionTest, WithoutXInput2TheStatusLineAndLogSaySoAndTheMenuStays) {
    struct Case {
        KeyMonitor::Availability availability;
        const char* lang;
        const char* status;
        const char* log;
    };
    const Case cases[] = {
        {KeyMonitor::Availability::NoXInput2, "nl",
         "⚠️ Sneltoets werkt niet: de X-server heeft geen XInput2 - gebruik het menu",
         "X-server zonder XInput2: sneltoets en Esc werken niet, het menu wel"},
        {KeyMonitor::Availability::NoXInput2, "en",
         "⚠️ Hotkey unavailable: the X server has no XInput2 - use the menu",
         "X-server zonder XInput2: sneltoets en Esc werken niet, het menu wel"},
        {KeyMonitor::Availability::NoDisplay, "en", "⚠️ Hotkey unavailable: no X server found - use the menu",
         "Geen X-server voor de toetsen: sneltoets en Esc werken niet, het menu wel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        platform.keyMonitor.availability = c.availability;
        const qsizetype logged = h.log().count(QString::fromUtf8(c.log));
        launch(c.lang);
        EXPECT_EQ(dictation().statusLine(), QString::fromUtf8(c.status));
        ASSERT_NE(h.app->trayMenu(), nullptr);
        EXPECT_EQ(h.app->trayMenu()->menu()->actions().first()->text(), QString::fromUtf8(c.status));
        const QString log = h.log();
        EXPECT_EQ(log.count(QString::fromUtf8(c.log)), logged + 1) << log.toStdString();
    }
}

}  // namespace
