// The end of a transcription on fakes: the echo rule, the clipboard, the paste keystroke.
#include "FakePlatform.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "dictation/Delivery.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

const QString kVocabulary =
    QStringLiteral("Claude Code, git, commit, branch, deploy, terminal, PHP, WordPress, SEO, API");

class DeliveryTest : public ::testing::Test {
protected:
    ~DeliveryTest() override { setInterfaceLanguage(QStringLiteral("nl")); }

    QString deliver(const QString& text, const QString& engine) { return delivery.deliver(text, engine, vocabulary); }
    QString log() const {
        appLogFlush();
        return QString::fromUtf8(test::readFile(paths.log));
    }
    const std::vector<QString>& clipboard() const { return platform.pasteboard.written; }

    Paths paths = test::useFreshDataFolder();
    test::FakePlatform platform;
    Delivery delivery{platform.pasteboard, platform.keySynthesizer, platform.mainQueue, platform.soundPlayer};
    QString vocabulary = kVocabulary;
};

struct EchoCase {
    const char* name;
    QString vocabulary;
    QString text;
    bool echo;
};

TEST_F(DeliveryTest, VocabularyEchoesAreDroppedAndEverythingElseIsPasted) {
    const QString accents8 = QStringLiteral(u"e\u0301").repeated(8);    // 8 characters, 16 code units
    const QString accents15 = QStringLiteral(u"e\u0301").repeated(15);  // 15 characters
    const EchoCase cases[] = {
        {"the whole list and a full stop", kVocabulary, kVocabulary + QStringLiteral("."), true},
        {"three items with their commas (21 characters)", kVocabulary, QStringLiteral("deploy, terminal, PHP"), true},
        {"two items (11 characters) are too short", kVocabulary, QStringLiteral("git, commit"), false},
        {"the list plus other words", kVocabulary, kVocabulary + QStringLiteral(" en nog wat"), false},
        {"no vocabulary", QString(), kVocabulary, false},
        {"blank vocabulary", QStringLiteral(" \n\t"), kVocabulary, false},
        {"case, blanks and punctuation around", kVocabulary, QStringLiteral("  «Deploy, TERMINAL, php»!\n"), true},
        {"a symbol is not punctuation", kVocabulary, QStringLiteral("deploy, terminal, PHP $"), false},
        {"lower-casing beyond ASCII", QStringLiteral("Überweisung Ärzte"), QStringLiteral("ÜBERWEISUNG ÄRZTE"), true},
        {"length in characters, not code units", accents8, accents8, false},
        {"fifteen composed characters", accents15, accents15, true},
        {"vocabulary blanks around are ignored", QStringLiteral("\n  ") + kVocabulary + QStringLiteral("  \n"),
         QStringLiteral("Claude Code, git, commit"), true},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        vocabulary = c.vocabulary;
        deliver(QStringLiteral("eerder"), QStringLiteral("Lokaal"));
        platform.pasteboard.written.clear();

        const QString status = deliver(c.text, QStringLiteral("Groq whisper-large-v3"));

        if (c.echo) {
            EXPECT_EQ(status, QStringLiteral("Geen spraak gedetecteerd (woordenlijst-echo onderdrukt)"));
            EXPECT_EQ(delivery.lastText(), QStringLiteral("eerder"));
            EXPECT_TRUE(clipboard().empty());
        } else {
            EXPECT_EQ(status, QStringLiteral("Geplakt via Groq whisper-large-v3"));
            EXPECT_EQ(delivery.lastText(), c.text);
            EXPECT_EQ(clipboard(), std::vector<QString>{c.text});
        }
    }
    EXPECT_EQ(log().count(QStringLiteral("Woordenlijst-echo onderdrukt")), 6);
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, AnEmptyTextIsNoSpeechAndChangesNothingElse) {
    deliver(QStringLiteral("eerder"), QStringLiteral("Lokaal"));
    platform.pasteboard.written.clear();

    EXPECT_EQ(deliver(QString(), QStringLiteral("Lokaal")), QStringLiteral("Geen spraak gedetecteerd"));
    EXPECT_EQ(delivery.lastText(), QStringLiteral("eerder"));
    EXPECT_TRUE(clipboard().empty());
    EXPECT_TRUE(platform.soundPlayer.played.empty());
    EXPECT_TRUE(log().contains(QStringLiteral("Klaar via Lokaal: 0 tekens\n")));

    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(deliver(QString(), QStringLiteral("Local")), QStringLiteral("No speech detected"));
}

TEST_F(DeliveryTest, BlanksArePastedAsTheyCameAndCountedAsCharacters) {
    // Blanks only: no echo (nothing is left once trimmed) and not empty either.
    EXPECT_EQ(deliver(QStringLiteral("   "), QStringLiteral("OpenAI whisper-1")),
              QStringLiteral("Geplakt via OpenAI whisper-1"));
    EXPECT_EQ(delivery.lastText(), QStringLiteral("   "));

    // A thumb with a skin tone is one character to the reader.
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    deliver(QStringLiteral(" ") + thumb + QStringLiteral(" ok "), QStringLiteral("OpenAI whisper-1"));
    EXPECT_EQ(clipboard(),
              (std::vector<QString>{QStringLiteral("   "), QStringLiteral(" ") + thumb + QStringLiteral(" ok ")}));

    const QString written = log();
    EXPECT_TRUE(written.contains(QStringLiteral("Klaar via OpenAI whisper-1: 3 tekens\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("Klaar via OpenAI whisper-1: 6 tekens\n")));

    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(deliver(QStringLiteral("hello"), QStringLiteral("Local")), QStringLiteral("Pasted via Local"));
}

TEST_F(DeliveryTest, TheShortcutFollowsTheClipboardAfterAFixedDelay) {
    deliver(QStringLiteral("eerste"), QStringLiteral("Lokaal"));
    EXPECT_EQ(clipboard(), std::vector<QString>{QStringLiteral("eerste")});
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    platform.mainQueue.advance(0.14);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);

    // A second paste inside the delay replaces the text: both keystrokes paste it.
    delivery.pasteAgain();
    deliver(QStringLiteral("tweede"), QStringLiteral("Lokaal"));
    EXPECT_EQ(clipboard().back(), QStringLiteral("tweede"));
    platform.mainQueue.advance(0.02);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 1);
    platform.mainQueue.advance(0.13);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 3);
    EXPECT_EQ(platform.keySynthesizer.asked, 3);
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, TheChordIsTheOneThatPastesInTheFocusedProgramAndTheStatusNamesIt) {
    struct ChordCase {
        QStringList windowClass;
        PasteChords userChords;
        PasteChord chord;
    };
    const PasteChords mine{{QStringLiteral("myterm"), PasteChord::ShiftInsert},
                           {QStringLiteral("xterm"), PasteChord::CtrlShiftV},
                           {QStringLiteral("kitty"), PasteChord::CtrlV}};
    const ChordCase cases[] = {
        {{}, {}, PasteChord::CtrlV},
        {{QStringLiteral("text_sink"), QStringLiteral("text_sink")}, {}, PasteChord::CtrlV},
        {{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")}, {}, PasteChord::CtrlShiftV},
        {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")}, {}, PasteChord::CtrlShiftV},
        {{QStringLiteral("lxterminal"), QStringLiteral("Lxterminal")}, {}, PasteChord::CtrlShiftV},
        {{QStringLiteral("Alacritty"), QStringLiteral("Alacritty")}, {}, PasteChord::CtrlShiftV},
        {{QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("org.wezfurlong.wezterm")},
         {},
         PasteChord::CtrlShiftV},
        {{QStringLiteral("st-256color"), QStringLiteral("st-256color")}, {}, PasteChord::CtrlShiftV},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, {}, PasteChord::ShiftInsert},
        {{QStringLiteral("uxterm"), QStringLiteral("UXTerm")}, {}, PasteChord::ShiftInsert},
        {{QStringLiteral("urxvt"), QStringLiteral("URxvt")}, {}, PasteChord::ShiftInsert},
        // The user's table: a program of their own, and their word over the built-in one.
        {{QStringLiteral("myterm"), QStringLiteral("MyTerm")}, mine, PasteChord::ShiftInsert},
        {{QStringLiteral("foo"), QStringLiteral("MYTERM")}, mine, PasteChord::ShiftInsert},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, mine, PasteChord::CtrlShiftV},
        {{QStringLiteral("kitty"), QStringLiteral("kitty")}, mine, PasteChord::CtrlV},
        {{QStringLiteral("konsole"), QStringLiteral("konsole")}, mine, PasteChord::CtrlShiftV},
    };
    const QString labels[] = {QString(), QStringLiteral(" (Ctrl+Shift+V)"), QStringLiteral(" (Shift+Insert)")};
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(c.windowClass.join(QLatin1Char('/')).toStdString());
        platform.keySynthesizer.windowClass = c.windowClass;
        platform.keySynthesizer.chords.clear();
        platform.pasteboard.selected.clear();

        const QString status =
            delivery.deliver(QStringLiteral("ls -l"), QStringLiteral("Lokaal"), vocabulary, c.userChords);
        platform.mainQueue.advance(Delivery::kPasteDelaySeconds);

        EXPECT_EQ(status, QStringLiteral("Geplakt via Lokaal") + labels[static_cast<int>(c.chord)]);
        EXPECT_EQ(platform.keySynthesizer.chords, std::vector<PasteChord>{c.chord});
        // Only the programs that paste the primary selection get the text there as well.
        EXPECT_EQ(platform.pasteboard.selected.size(), c.chord == PasteChord::ShiftInsert ? 1u : 0u);
        EXPECT_EQ(clipboard().back(), QStringLiteral("ls -l"));
    }

    setInterfaceLanguage(QStringLiteral("en"));
    platform.keySynthesizer.windowClass = QStringList{QStringLiteral("xterm"), QStringLiteral("XTerm")};
    EXPECT_EQ(deliver(QStringLiteral("pwd"), QStringLiteral("Lokaal")),
              QStringLiteral("Pasted via Lokaal (Shift+Insert)"));
    EXPECT_EQ(delivery.pasteAgain(), std::nullopt);
    platform.mainQueue.advance(Delivery::kPasteDelaySeconds);
    EXPECT_EQ(platform.pasteboard.selected.back(), QStringLiteral("pwd"));
    EXPECT_EQ(platform.keySynthesizer.chords.back(), PasteChord::ShiftInsert);
}

TEST_F(DeliveryTest, PasteAgainBeforeAnyDeliveryDoesNothing) {
    EXPECT_EQ(delivery.pasteAgain(), std::nullopt);
    platform.mainQueue.advance(1);
    EXPECT_TRUE(clipboard().empty());
    EXPECT_EQ(platform.keySynthesizer.asked, 0);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, WithoutKeySynthesisTheTextWaitsOnTheClipboardWithAWarningEachTime) {
    platform.keySynthesizer.available = false;
    const QString warning = QStringLiteral(
        "⚠️ Tekst staat op klembord (Ctrl+V) - automatisch plakken kan alleen met een X-server met XTest");
    EXPECT_EQ(deliver(QStringLiteral("hallo"), QStringLiteral("Lokaal")), warning);
    EXPECT_EQ(delivery.lastText(), QStringLiteral("hallo"));

    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(
        delivery.pasteAgain(),
        QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - automatic pasting needs an X server with XTest"));

    platform.mainQueue.advance(1);
    EXPECT_EQ(clipboard(), (std::vector<QString>{QStringLiteral("hallo"), QStringLiteral("hallo")}));
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    EXPECT_EQ(platform.soundPlayer.played, (std::vector<std::pair<QString, float>>{{QStringLiteral("Basso"), 0.4f},
                                                                                   {QStringLiteral("Basso"), 0.4f}}));
    EXPECT_TRUE(platform.urlOpener.opened.empty());
}

TEST_F(DeliveryTest, AKeystrokeDueAfterTheDeliveryIsGoneIsDropped) {
    {
        Delivery shortLived{platform.pasteboard, platform.keySynthesizer, platform.mainQueue, platform.soundPlayer};
        shortLived.deliver(QStringLiteral("weg"), QStringLiteral("Lokaal"), QString());
    }
    platform.mainQueue.advance(1);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
}

// Restoring the clipboard, on the test clock: what it held goes back a fixed time after
// the keystroke, unless something else was copied meanwhile.
class ClipboardRestoreTest : public DeliveryTest {
protected:
    ClipboardRestoreTest() { platform.pasteboard.takeOver(before); }
    QString deliverRestoring(const QString& text) {
        return delivery.deliver(text, QStringLiteral("OpenAI"), vocabulary, {}, true);
    }
    void advance(double seconds) { platform.mainQueue.advance(seconds); }
    // The keystroke, then the restore delay all but a moment.
    void untilJustBeforeTheRestore() {
        advance(Delivery::kPasteDelaySeconds);
        ASSERT_EQ(platform.keySynthesizer.shortcuts, 1);
        advance(Delivery::kRestoreDelaySeconds - 0.01);
    }

    const ClipboardContents before{{{QStringLiteral("image/png"), QByteArray("\x89PNG-bytes")},
                                    {QStringLiteral("text/html"), QByteArray("<b>kopie</b>")}}};
};

TEST_F(ClipboardRestoreTest, WhatTheClipboardHeldGoesBackAfterTheDelay) {
    deliverRestoring(QStringLiteral("Hallo"));
    EXPECT_EQ(clipboard(), std::vector<QString>{QStringLiteral("Hallo")});
    untilJustBeforeTheRestore();
    EXPECT_TRUE(platform.pasteboard.restored.empty());
    advance(0.01);
    EXPECT_EQ(platform.pasteboard.restored, std::vector<ClipboardContents>{before});
    EXPECT_EQ(platform.mainQueue.activeTimers(), 0u);
    // Paste again still pastes the last text, and restores again.
    EXPECT_EQ(delivery.pasteAgain({}, true), std::nullopt);
    EXPECT_EQ(clipboard().back(), "Hallo");
    advance(Delivery::kPasteDelaySeconds + Delivery::kRestoreDelaySeconds);
    EXPECT_EQ(platform.pasteboard.restored.size(), 2u);
    EXPECT_EQ(platform.pasteboard.held, before);
}

TEST_F(ClipboardRestoreTest, SomethingCopiedMeanwhileStays) {
    deliverRestoring(QStringLiteral("Hallo"));
    untilJustBeforeTheRestore();
    const ClipboardContents other{{{QStringLiteral("text/plain"), QByteArray("iets anders")}}};
    platform.pasteboard.takeOver(other);
    advance(0.01);
    EXPECT_TRUE(platform.pasteboard.restored.empty());
    EXPECT_EQ(platform.pasteboard.held, other);
    EXPECT_TRUE(log().contains("Klembord niet teruggezet"));
}

TEST_F(ClipboardRestoreTest, ASecondPasteBeforeTheRestoreKeepsTheFirstContentsAndItsOwnTime) {
    deliverRestoring(QStringLiteral("een"));
    untilJustBeforeTheRestore();
    deliverRestoring(QStringLiteral("twee"));
    // The first restore would have fallen due before the second keystroke.
    advance(Delivery::kPasteDelaySeconds);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 2);
    EXPECT_TRUE(platform.pasteboard.restored.empty());
    advance(Delivery::kRestoreDelaySeconds);
    EXPECT_EQ(platform.pasteboard.restored, std::vector<ClipboardContents>{before});
}

TEST_F(ClipboardRestoreTest, OffOrWithoutKeystrokeTheTextStays) {
    struct Case {
        const char* name;
        bool restore;
        bool canType;
    };
    const Case cases[] = {{"restoring off", false, true}, {"no keystroke: the user pastes", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.keySynthesizer.available = c.canType;
        delivery.deliver(QStringLiteral("Hallo"), QStringLiteral("OpenAI"), vocabulary, {}, c.restore);
        advance(Delivery::kPasteDelaySeconds + Delivery::kRestoreDelaySeconds + 1);
        EXPECT_TRUE(platform.pasteboard.restored.empty());
        EXPECT_EQ(platform.pasteboard.held.formats.front().second, "Hallo");
    }
    // Turned off between two pastes: the first one's restore is called off too.
    platform.keySynthesizer.available = true;
    platform.pasteboard.takeOver(before);
    deliverRestoring(QStringLiteral("een"));
    advance(Delivery::kPasteDelaySeconds);
    delivery.deliver(QStringLiteral("twee"), QStringLiteral("OpenAI"), vocabulary, {}, false);
    advance(Delivery::kPasteDelaySeconds + Delivery::kRestoreDelaySeconds);
    EXPECT_TRUE(platform.pasteboard.restored.empty());
    EXPECT_EQ(platform.pasteboard.held.formats.front().second, "twee");
}

}  // namespace
