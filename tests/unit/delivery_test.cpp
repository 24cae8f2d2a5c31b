#include "FakePlatform.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "config/Config.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

const QString kVocabulary =
    QStringLiteral("Claude Code, git, commit, branch, deploy, terminal, PHP, WordPress, SEO, API");

class DeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFreshDataFolder();
        test::writeFile(Paths::fromEnvironment().config, Config::templateText());
        delegate.settings.load();
        delegate.statusItem = platform.statusBar.makeStatusItem();
    }

    void useVocabulary(const QString& words) { delegate.settings.update(QStringLiteral("vocabulary"), words); }
    static QString log() {
        appLogFlush();
        return QString::fromUtf8(test::readFile(Paths::fromEnvironment().log));
    }
    const std::vector<QString>& clipboard() const { return platform.pasteboard.written; }

    test::FakePlatform platform;
    AppDelegate delegate{platform.services()};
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
        useVocabulary(c.vocabulary);
        delegate.lastText = QStringLiteral("eerder");
        platform.pasteboard.written.clear();

        delegate.deliver(c.text, QStringLiteral("Groq whisper-large-v3"));

        if (c.echo) {
            EXPECT_EQ(delegate.statusLine, QStringLiteral("Geen spraak gedetecteerd (woordenlijst-echo onderdrukt)"));
            EXPECT_EQ(delegate.lastText, QStringLiteral("eerder"));
            EXPECT_TRUE(clipboard().empty());
        } else {
            EXPECT_EQ(delegate.statusLine, QStringLiteral("Geplakt via Groq whisper-large-v3"));
            EXPECT_EQ(delegate.lastText, c.text);
            EXPECT_EQ(clipboard(), std::vector<QString>{c.text});
        }
    }
    EXPECT_EQ(log().count(QStringLiteral("Woordenlijst-echo onderdrukt")), 6);
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, AnEmptyTextIsNoSpeechAndChangesNothingElse) {
    delegate.busy = true;
    delegate.lastText = QStringLiteral("eerder");

    delegate.deliver(QString(), QStringLiteral("Lokaal"));

    EXPECT_FALSE(delegate.busy);
    EXPECT_EQ(delegate.statusLine, QStringLiteral("Geen spraak gedetecteerd"));
    EXPECT_EQ(delegate.lastText, QStringLiteral("eerder"));
    EXPECT_TRUE(clipboard().empty());
    EXPECT_TRUE(platform.soundPlayer.played.empty());
    EXPECT_TRUE(log().contains(QStringLiteral("Klaar via Lokaal: 0 tekens\n")));

    setInterfaceLanguage(QStringLiteral("en"));
    delegate.deliver(QString(), QStringLiteral("Local"));
    EXPECT_EQ(delegate.statusLine, QStringLiteral("No speech detected"));
}

TEST_F(DeliveryTest, BlanksArePastedAsTheyCameAndCountedAsCharacters) {
    useVocabulary(kVocabulary);
    delegate.busy = true;
    // Blanks only: no echo (nothing is left once trimmed) and not empty either.
    delegate.deliver(QStringLiteral("   "), QStringLiteral("OpenAI whisper-1"));
    EXPECT_FALSE(delegate.busy);
    EXPECT_EQ(delegate.lastText, QStringLiteral("   "));
    EXPECT_EQ(delegate.statusLine, QStringLiteral("Geplakt via OpenAI whisper-1"));

    // A thumb with a skin tone is one character to the reader.
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    delegate.deliver(QStringLiteral(" ") + thumb + QStringLiteral(" ok "), QStringLiteral("OpenAI whisper-1"));
    EXPECT_EQ(clipboard(),
              (std::vector<QString>{QStringLiteral("   "), QStringLiteral(" ") + thumb + QStringLiteral(" ok ")}));

    const QString written = log();
    EXPECT_TRUE(written.contains(QStringLiteral("Klaar via OpenAI whisper-1: 3 tekens\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("Klaar via OpenAI whisper-1: 6 tekens\n")));

    setInterfaceLanguage(QStringLiteral("en"));
    delegate.deliver(QStringLiteral("hello"), QStringLiteral("Local"));
    EXPECT_EQ(delegate.statusLine, QStringLiteral("Pasted via Local"));
}

TEST_F(DeliveryTest, TheShortcutFollowsTheClipboardAfterAFixedDelay) {
    delegate.deliver(QStringLiteral("eerste"), QStringLiteral("Lokaal"));
    EXPECT_EQ(clipboard(), std::vector<QString>{QStringLiteral("eerste")});
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    platform.mainQueue.advance(0.14);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);

    // A second paste inside the delay replaces the text: both keystrokes paste it.
    delegate.pasteAgain();
    delegate.lastText = QStringLiteral("tweede");
    delegate.pasteAgain();
    EXPECT_EQ(clipboard().back(), QStringLiteral("tweede"));
    platform.mainQueue.advance(0.02);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 1);
    platform.mainQueue.advance(0.13);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 3);
    EXPECT_EQ(platform.keySynthesizer.asked, 3);
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, PasteAgainBeforeAnyDeliveryDoesNothing) {
    delegate.statusLine = QStringLiteral("Klaar");
    delegate.pasteAgain();
    platform.mainQueue.advance(1);
    EXPECT_TRUE(clipboard().empty());
    EXPECT_EQ(platform.keySynthesizer.asked, 0);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    EXPECT_EQ(delegate.statusLine, QStringLiteral("Klaar"));
    EXPECT_TRUE(platform.soundPlayer.played.empty());
}

TEST_F(DeliveryTest, WithoutKeySynthesisTheTextWaitsOnTheClipboardWithAWarningEachTime) {
    platform.keySynthesizer.available = false;
    delegate.deliver(QStringLiteral("hallo"), QStringLiteral("Lokaal"));
    const QString warning = QStringLiteral(
        "⚠️ Tekst staat op klembord (⌘V) - zet Toegankelijkheid weer aan voor automatisch plakken");
    EXPECT_EQ(delegate.statusLine, warning);
    EXPECT_EQ(delegate.lastText, QStringLiteral("hallo"));

    setInterfaceLanguage(QStringLiteral("en"));
    delegate.pasteAgain();
    EXPECT_EQ(delegate.statusLine,
              QStringLiteral("⚠️ Text is on the clipboard (⌘V) - re-enable Accessibility for automatic pasting"));

    platform.mainQueue.advance(1);
    EXPECT_EQ(clipboard(), (std::vector<QString>{QStringLiteral("hallo"), QStringLiteral("hallo")}));
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
    EXPECT_EQ(platform.soundPlayer.played, (std::vector<std::pair<QString, float>>{{QStringLiteral("Basso"), 0.4f},
                                                                                   {QStringLiteral("Basso"), 0.4f}}));
    EXPECT_TRUE(platform.urlOpener.opened.empty());
}

TEST_F(DeliveryTest, AKeystrokeDueAfterTheDelegateIsGoneIsDropped) {
    {
        AppDelegate shortLived{platform.services()};
        shortLived.statusItem = platform.statusBar.makeStatusItem();
        shortLived.paste(QStringLiteral("weg"));
    }
    platform.mainQueue.advance(1);
    EXPECT_EQ(platform.keySynthesizer.shortcuts, 0);
}

}  // namespace
