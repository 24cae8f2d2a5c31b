// Choosing the hotkey: the menu's picks, and capture of the next key with its refusals,
// warning and cancel, as a table of synthetic key events.
#include "AppHarness.h"
#include "KeyEvents.h"

#include "config/Config.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "hotkeys/HotkeyCapture.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/KeyMonitor.h"
#include "ui/MessageHUD.h"
#include "ui/TalvoIcon.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace talvo;

namespace {

KeyEvent keyDown(std::uint16_t keyCode, const QString& characters = {}, ModifierFlags f = kFlagNone) {
    return test::keyEvent(KeyEvent::Type::KeyDown, keyCode, f, false, characters);
}

struct Alert {
    QString message;
    QString informative;
    QStringList buttons;
    bool capturingWhileAsked;
    bool panelVisibleWhileAsked;
};

class HotkeyCaptureTest : public ::testing::Test {
protected:
    void launch(const char* lang) {
        h.writeConfig(QByteArray(R"({"engine": "local", "app_language": ")") + lang + R"("})");
        h.launch(test::enginesThatNeverFinish());
        capture().setAlert([this](const QString& m, const QString& i, const QStringList& b) {
            alerts.push_back({m, i, b, capture().isCapturing(), panelVisible()});
            return answer;
        });
        platform.mainQueue.runPending();
    }
    HotkeyCapture& capture() { return h.app->hotkeyCapture(); }
    Dictation& dictation() { return h.app->dictation(); }
    MessageHUD& messages() { return h.app->messages(); }
    void send(const KeyEvent& e) {
        platform.keyMonitor.send(e);
        platform.mainQueue.runPending();
    }
    bool panelVisible() { return messages().panel() && messages().panel()->isVisible(); }
    bool iconIs(const char* name) const {
        const QSize size(22, 22);
        return platform.statusBar.last->image.pixmap(size).toImage() ==
               TalvoIcon::menuBar(QString::fromLatin1(name)).pixmap(size).toImage();
    }
    const Config& config() { return h.app->settings().config(); }
    QString log() const { return h.log(); }

    test::AppHarness h;
    test::FakePlatform& platform = h.platform;
    std::vector<Alert> alerts;
    int answer = 1001;
};

TEST_F(HotkeyCaptureTest, StartCaptureSaysSoAndShowsThePanelAfterAMoment) {
    launch("nl");
    capture().start();
    EXPECT_TRUE(capture().isCapturing());
    EXPECT_TRUE(iconIs("keyboard"));
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Druk nu op de gewenste toets… (Esc = annuleren)"));
    platform.mainQueue.advance(0.29);
    EXPECT_FALSE(panelVisible());
    platform.mainQueue.advance(0.01);
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(messages().text(),
              QStringLiteral("⌨️  Druk nu op de toets die je als sneltoets wilt gebruiken - Esc om te annuleren"));
    // No time limit: it stays up.
    platform.mainQueue.advance(60);
    EXPECT_TRUE(panelVisible());

    // A key pressed within the moment leaves no capture panel behind.
    send(keyDown(96));
    capture().start();
    send(keyDown(97));
    platform.mainQueue.advance(0.3);
    EXPECT_EQ(messages().text(), QStringLiteral("✓ Sneltoets is nu: F6"));
}

TEST_F(HotkeyCaptureTest, StartCaptureWhileTranscribingDoesNothing) {
    launch("nl");
    dictation().toggle();
    platform.audioInput.feed(1.0, 0.5f);
    platform.mainQueue.runPending();
    dictation().toggle();
    ASSERT_EQ(dictation().state(), DictationState::Transcribing);
    const QString before = dictation().statusLine();
    capture().start();
    EXPECT_FALSE(capture().isCapturing());
    EXPECT_EQ(dictation().statusLine(), before);
    platform.mainQueue.advance(1);
    EXPECT_FALSE(panelVisible());
}

TEST_F(HotkeyCaptureTest, EachKeyIsSavedWarnedOrRefused) {
    struct Case {
        const char* name;
        const char* lang;
        KeyEvent event;
        const char* label;  // null: nothing saved
        bool warns;
        bool isModifier;
    };
    const Case cases[] = {
        {"F5", "nl", keyDown(96), "F5", false, false},
        {"section key", "en", keyDown(10, QStringLiteral("<")), "§", false, false},
        {"arrow", "nl", keyDown(123), "←", false, false},
        {"Space, Dutch", "nl", keyDown(49, QStringLiteral(" ")), "Spatie", true, false},
        {"Space, English", "en", keyDown(49, QStringLiteral(" ")), "Space", true, false},
        {"Return", "en", keyDown(36, QStringLiteral("\r")), "Return", true, false},
        {"Tab", "nl", keyDown(48, QStringLiteral("\t")), "Tab", true, false},
        {"Delete", "en", keyDown(51, QStringLiteral("\b")), "Backspace", true, false},
        {"letter without Shift", "nl", keyDown(0, QStringLiteral("a")), "A", true, false},
        {"letter with Shift held", "en", keyDown(0, QStringLiteral("a"), kFlagShift), "A", true, false},
        {"letter of another layout", "nl", keyDown(41, QStringLiteral("ö")), "Ö", true, false},
        {"digit", "en", keyDown(18, QStringLiteral("1")), "1", true, false},
        {"no name, no text, Dutch", "nl", keyDown(4203), "Toets 4203", false, false},
        {"no name, a control character", "en", keyDown(4216, QStringLiteral("\x7f")), "Key 4216", false, false},
        {"no name, a private-use character", "en", keyDown(4200, QString(QChar(0xF708))), "Key 4200", false, false},
        {"left Command, Dutch", "nl", test::flagsChanged(55, kFlagCommand), "Linker Super", false, true},
        {"right Option, English", "en", test::flagsChanged(61, kFlagOption), "Right Alt", false, true},
        {"fn", "en", test::flagsChanged(63, kFlagFunction), "Fn", false, true},
        {"a modifier's release", "nl", test::flagsChanged(55, kFlagNone), nullptr, false, false},
        {"a flags change of another key", "nl", test::flagsChanged(0x1000 + 135, kFlagNone), nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        launch(c.lang);
        capture().start();
        send(c.event);

        ASSERT_EQ(alerts.size(), c.warns ? 1u : 0u);
        const Config cfg = config();
        if (!c.label) {
            EXPECT_TRUE(capture().isCapturing());
            EXPECT_EQ(cfg.hotkey, QStringLiteral("rechter-command"));
            continue;
        }
        const QString label = QString::fromUtf8(c.label);
        const bool en = QLatin1String(c.lang) == QLatin1String("en");
        if (c.warns) {
            EXPECT_EQ(alerts[0].message, QLatin1Char('\'') + label +
                                             (en ? QStringLiteral("' is a commonly used typing key")
                                                 : QStringLiteral("' is een veelgebruikte typtoets")));
            EXPECT_FALSE(alerts[0].capturingWhileAsked);
        }
        EXPECT_FALSE(capture().isCapturing());
        EXPECT_TRUE(iconIs("mic"));
        EXPECT_EQ(cfg.hotkey, QStringLiteral("custom"));
        EXPECT_EQ(cfg.customKeycode, c.event.keyCode);
        EXPECT_EQ(cfg.customLabel, label);
        EXPECT_EQ(cfg.customIsModifier, c.isModifier);
        EXPECT_EQ(dictation().statusLine(),
                  (en ? QStringLiteral("Hotkey is now: ") : QStringLiteral("Sneltoets is nu: ")) + label);
        EXPECT_EQ(messages().text(),
                  (en ? QStringLiteral("✓ Hotkey is now: ") : QStringLiteral("✓ Sneltoets is nu: ")) + label);
        EXPECT_TRUE(log().contains(QStringLiteral("Sneltoets gewijzigd naar ") + label + QStringLiteral(" (keycode ") +
                                   QString::number(c.event.keyCode) + QStringLiteral(")\n")));
        EXPECT_EQ(currentHotkey(config()).keyCode, c.event.keyCode);
        EXPECT_EQ(currentHotkey(config()).flag, c.isModifier ? modifierFlag(c.event.keyCode) : kFlagNone);
        platform.mainQueue.advance(2.4);
        EXPECT_TRUE(panelVisible());
        platform.mainQueue.advance(0.1);
        EXPECT_FALSE(panelVisible());
    }
}

TEST_F(HotkeyCaptureTest, TheWarningAsksWithThreeButtonsAndEachAnswerDoesItsPart) {
    struct Case {
        const char* lang;
        int answer;
    };
    for (const Case c : {Case{"nl", 1000}, Case{"en", 1000}, Case{"nl", 1001}, Case{"en", 1002}, Case{"nl", 1003}}) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.answer);
        alerts.clear();
        answer = c.answer;
        launch(c.lang);
        const bool en = QLatin1String(c.lang) == QLatin1String("en");
        capture().start();
        platform.mainQueue.advance(0.3);
        send(keyDown(49, QStringLiteral(" ")));

        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_FALSE(alerts[0].panelVisibleWhileAsked);
        EXPECT_EQ(alerts[0].informative,
                  en ? QStringLiteral("If you set this key as the hotkey, recording will start or stop every time you "
                                      "type it anywhere. An F-key (or §) is usually a better choice.")
                     : QStringLiteral("Als je deze toets als sneltoets instelt, start of stopt de opname élke keer dat "
                                      "je hem ergens typt. Een F-toets (of §) is meestal een betere keuze."));
        EXPECT_EQ(alerts[0].buttons, en ? QStringList({"Choose another key", "Use anyway", "Cancel"})
                                        : QStringList({"Andere toets kiezen", "Toch gebruiken", "Annuleer"}));

        const Config cfg = config();
        if (c.answer == 1000) {
            // Capture again, as from the menu.
            EXPECT_TRUE(capture().isCapturing());
            EXPECT_TRUE(iconIs("keyboard"));
            EXPECT_EQ(dictation().statusLine(), en ? QStringLiteral("Now press the key you want… (Esc = cancel)")
                                                   : QStringLiteral("Druk nu op de gewenste toets… (Esc = annuleren)"));
            platform.mainQueue.advance(0.3);
            EXPECT_TRUE(panelVisible());
            EXPECT_EQ(cfg.hotkey, QStringLiteral("rechter-command"));
            send(keyDown(96));
            EXPECT_EQ(config().customLabel, QStringLiteral("F5"));
        } else if (c.answer == 1001) {
            EXPECT_FALSE(capture().isCapturing());
            EXPECT_EQ(cfg.customKeycode, 49);
            EXPECT_EQ(cfg.customLabel, QStringLiteral("Spatie"));
        } else {
            EXPECT_FALSE(capture().isCapturing());
            EXPECT_TRUE(iconIs("mic"));
            EXPECT_EQ(dictation().statusLine(),
                      en ? QStringLiteral("Key selection cancelled") : QStringLiteral("Toetskeuze geannuleerd"));
            EXPECT_EQ(cfg.hotkey, QStringLiteral("rechter-command"));
            EXPECT_EQ(cfg.customKeycode, -1);
            EXPECT_FALSE(panelVisible());
        }
    }
}

TEST_F(HotkeyCaptureTest, CapsLockIsRefusedAndCaptureGoesOn) {
    launch("en");
    h.app->settings().update(QStringLiteral("hotkey"), QStringLiteral("rechter-shift"));
    capture().start();
    for (const ModifierFlags f : {kFlagNone, kFlagNone}) {
        send(test::flagsChanged(57, f));
        EXPECT_TRUE(capture().isCapturing());
        EXPECT_EQ(dictation().statusLine(), QStringLiteral("Caps Lock is not suitable - choose another key"));
        EXPECT_EQ(messages().text(), QStringLiteral("Caps Lock is not suitable - press another key (Esc = cancel)"));
        platform.mainQueue.advance(30);
        EXPECT_TRUE(panelVisible());
    }
    EXPECT_EQ(config().hotkey, QStringLiteral("rechter-shift"));
    send(keyDown(97));
    EXPECT_EQ(config().customLabel, QStringLiteral("F6"));

    launch("nl");
    capture().start();
    send(test::flagsChanged(57, kFlagNone));
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Caps Lock is niet geschikt - kies een andere toets"));
    EXPECT_EQ(messages().text(),
              QStringLiteral("Caps Lock is niet geschikt - druk op een andere toets (Esc = annuleren)"));
}

TEST_F(HotkeyCaptureTest, EscapeCancelsAndKeepsTheHotkey) {
    for (const char* lang : {"nl", "en"}) {
        SCOPED_TRACE(lang);
        launch(lang);
        h.app->settings().update(QStringLiteral("hotkey"), QStringLiteral("fn"));
        capture().start();
        platform.mainQueue.advance(0.3);
        send(keyDown(53, QStringLiteral("\x1b")));
        const QString text = QLatin1String(lang) == QLatin1String("en") ? QStringLiteral("Key selection cancelled")
                                                                        : QStringLiteral("Toetskeuze geannuleerd");
        EXPECT_FALSE(capture().isCapturing());
        EXPECT_TRUE(iconIs("mic"));
        EXPECT_EQ(dictation().statusLine(), text);
        EXPECT_EQ(messages().text(), text);
        EXPECT_EQ(config().hotkey, QStringLiteral("fn"));
        EXPECT_TRUE(alerts.empty());
        platform.mainQueue.advance(1.49);
        EXPECT_TRUE(panelVisible());
        platform.mainQueue.advance(0.01);
        EXPECT_FALSE(panelVisible());
        // Capture is over: Escape now does nothing at all.
        send(keyDown(53));
        EXPECT_EQ(dictation().statusLine(), text);
    }
}

TEST_F(HotkeyCaptureTest, PickingABuiltInHotkeyStoresItAndFnAddsTheGlobeHint) {
    launch("nl");
    capture().start();
    capture().choose(QStringLiteral("rechter-option"));
    EXPECT_EQ(config().hotkey, QStringLiteral("rechter-option"));
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Sneltoets is nu: Rechter Alt"));
    // Picking leaves capture mode alone and shows no panel.
    EXPECT_TRUE(capture().isCapturing());
    send(keyDown(53));

    capture().choose(QStringLiteral("fn"));
    EXPECT_EQ(dictation().statusLine(),
              QStringLiteral("Sneltoets is nu: Fn - Fn is onder X11 niet te horen; kies een andere toets"));
    launch("en");
    capture().choose(QStringLiteral("fn"));
    EXPECT_EQ(dictation().statusLine(),
              QStringLiteral("Hotkey is now: Fn - Fn cannot be heard on X11; choose another key"));
    EXPECT_FALSE(panelVisible());

    // "custom" from the menu brings back the captured key.
    send(test::flagsChanged(0, kFlagNone));
    capture().start();
    send(keyDown(96));
    capture().choose(QStringLiteral("rechter-command"));
    capture().choose(QStringLiteral("custom"));
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Hotkey is now: F5"));
    EXPECT_EQ(currentHotkey(config()).keyCode, 96);
}

}  // namespace
