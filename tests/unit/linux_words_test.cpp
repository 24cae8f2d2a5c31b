// Every text the user can meet speaks of Linux: no other platform's keys, applications or
// services. The source's string literals are read whole (log lines, which keep their
// words, are the listed exceptions), and the menu is walked in both languages.
#include "AppHarness.h"

#include "config/Settings.h"
#include "hotkeys/HotkeyOption.h"
#include "ui/TrayMenu.h"

#include <QAction>
#include <QDirIterator>
#include <QMenu>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

const QStringList kForeignWords{QStringLiteral("⌘"),
                                QStringLiteral("⌥"),
                                QStringLiteral("Mac"),
                                QStringLiteral("Keychain"),
                                QStringLiteral("Sleutelhanger"),
                                QStringLiteral("Accessibility"),
                                QStringLiteral("Toegankelijkheid"),
                                QStringLiteral("FaceTime"),
                                QStringLiteral("System Settings"),
                                QStringLiteral("Systeeminstellingen")};

// Literals that are no user's text: log lines keep their words, and include lines name
// the class that fronts the secret store.
const QStringList kAllowed{QStringLiteral("API-sleutel verplaatst naar de Sleutelhanger"),
                           QStringLiteral("config/Keychain.h")};

QString foreignWordIn(const QString& text) {
    for (const QString& word : kForeignWords) {
        // "Mac" as a word: "Machine" is fine.
        if (word == QLatin1String("Mac") ? text.contains(QRegularExpression(QStringLiteral("\\bMac\\b")))
                                         : text.contains(word))
            return word;
    }
    return {};
}

TEST(LinuxWordsTest, NoSourceTextNamesAnotherPlatform) {
    const QString src = qEnvironmentVariable("TALVO_TEST_SOURCE_DIR") + QStringLiteral("/src");
    // String literals, after comments are gone.

    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QString code = QString::fromUtf8(test::readFile(path));
        // A "//" inside a literal (an address) would cut it: only whole-line comments go.
        code.remove(QRegularExpression(QStringLiteral(R"((?m)^\s*//[^\n]*)")));
        for (auto m = literal.globalMatch(code); m.hasNext();) {
            const QString text = m.next().captured(1);
            if (kAllowed.contains(text)) continue;
            EXPECT_EQ(foreignWordIn(text), QString()) << path.toStdString() << ": " << text.toStdString();
        }
    }

    EXPECT_GT(files, 50);
}

TEST(LinuxWordsTest, MenuAndKeyNamesInBothLanguages) {
    test::AppHarness h;
    h.launch(test::enginesThatNeverFinish());
    for (const char* language : {"nl", "en"}) {
        h.app->settings().update(QStringLiteral("app_language"), language);
        QStringList texts;
        std::function<void(QMenu&)> walk = [&](QMenu& menu) {
            texts << menu.title();
            for (QAction* a : menu.actions()) {
                texts << a->text();
                if (a->menu()) walk(*a->menu());
            }
        };
        walk(*h.app->trayMenu()->menu());
        for (const HotkeyOption& option : hotkeyOptions()) texts << option.label();
        for (std::uint16_t code = 54; code <= 63; ++code) texts << modifierLabel(code).value_or(QString());
        for (const auto& [code, name] : keyNames()) texts << name;
        for (const QString& text : texts) EXPECT_EQ(foreignWordIn(text), QString()) << text.toStdString();
        EXPECT_TRUE(texts.contains(language == QLatin1String("en") ? "Right Super" : "Rechter Super"));
    }
}

// On X11 the Fn key sends nothing: the menu shows it, but not as a choice.
TEST(LinuxWordsTest, TheFnHotkeyIsShownDisabledWithItsReason) {
    test::AppHarness h;
    h.launch(test::enginesThatNeverFinish());
    h.app->settings().update(QStringLiteral("app_language"), "en");
    QAction* fn = nullptr;
    for (QAction* a : h.app->trayMenu()->menu()->actions()) {
        if (!a->menu()) continue;
        for (QAction* b : a->menu()->actions()) {
            if (b->data().toString() == QLatin1String("fn")) fn = b;
        }
    }
    ASSERT_NE(fn, nullptr);
    EXPECT_FALSE(fn->isEnabled());
    EXPECT_EQ(fn->text(), "Fn - not available on X11");
}

}  // namespace
