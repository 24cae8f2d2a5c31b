// The application and a desktop shortcut service: asked once before the desktop's settings
// change, the answer kept in config.json, the menu saying what is in force, and the
// desktop's press toggling the dictation.
#include "AppHarness.h"

#include "dictation/Dictation.h"
#include "hotkeys/HotkeyCapture.h"
#include "platform/ShortcutKeysHint.h"
#include "platform/ShortcutService.h"
#include "ui/MessageHUD.h"
#include "ui/TrayMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

// A desktop that writes a persistent binding once allowed.
class FakeShortcuts final : public ShortcutService {
public:
    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override {
        calls.push_back({key, mayWriteSettings});
        if (!mayWriteSettings)
            return {ShortcutBinding::State::NeedsUser, QStringLiteral("sta toe: ") + key.label,
                    QStringLiteral("schrijft ") + key.label};
        return {ShortcutBinding::State::Bound, QStringLiteral("gebonden: ") + key.label};
    }
    void unbind() override {}
    bool reportsRelease() const override { return false; }
    std::vector<std::pair<ShortcutKey, bool>> calls;
};

QMessageBox* openQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

void answer(QMessageBox* box, const QString& button) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == button) return b->click();
    FAIL() << "no button " << button.toStdString();
}

class DesktopShortcutConsentTest : public ::testing::Test {
protected:
    void launch() {
        QApplication::processEvents();
        app.reset();
        PlatformServices services = h.platform.services();
        services.shortcutService = &shortcuts;
        app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
        app->start();
    }
    void TearDown() override {
        app.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
    }
    QAction* bindingItem() const {
        const QList<QAction*> items = app->trayMenu()->menu()->actions();
        for (QAction* item : items)
            if (QMenu* sub = item->menu())
                for (QAction* a : sub->actions())
                    if (a->isVisible() && (a->text().startsWith(QStringLiteral("sta toe")) ||
                                           a->text().startsWith(QStringLiteral("gebonden"))))
                        return a;
        return nullptr;
    }
    QByteArray file() const { return test::readFile(h.paths.config); }

    test::AppHarness h;
    FakeShortcuts shortcuts;
    std::unique_ptr<Application> app;
};

TEST_F(DesktopShortcutConsentTest, AskedOnceNamingTheChangeAndBoundAfterYes) {
    launch();
    ASSERT_EQ(shortcuts.calls.size(), 1u);
    EXPECT_FALSE(shortcuts.calls[0].second);
    EXPECT_EQ(shortcuts.calls[0].first.keyCode, KeyCode::RightCommand);
    QMessageBox* box = openQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("schrijft Rechter Super")));
    ASSERT_NE(bindingItem(), nullptr);
    EXPECT_TRUE(bindingItem()->isEnabled());

    answer(box, QStringLiteral("Instellen"));
    ASSERT_EQ(shortcuts.calls.size(), 2u);
    EXPECT_TRUE(shortcuts.calls[1].second);
    EXPECT_TRUE(file().contains("\"desktop_shortcut_allowed\": true")) << file().toStdString();
    ASSERT_NE(bindingItem(), nullptr);
    EXPECT_EQ(bindingItem()->text(), QStringLiteral("gebonden: Rechter Super"));
    EXPECT_FALSE(bindingItem()->isEnabled());

    // The desktop's press is the hotkey.
    Q_EMIT shortcuts.toggled();
    EXPECT_TRUE(app->dictation().isRecording());

    // Next start: bound without a question.
    launch();
    EXPECT_EQ(openQuestion(), nullptr);
    EXPECT_TRUE(shortcuts.calls.back().second);
}

TEST_F(DesktopShortcutConsentTest, NotNowIsKeptAndTheMenuAsksAgain) {
    launch();
    QMessageBox* box = openQuestion();
    ASSERT_NE(box, nullptr);
    answer(box, QStringLiteral("Nu niet"));
    QApplication::processEvents();
    EXPECT_TRUE(file().contains("\"desktop_shortcut_allowed\": false")) << file().toStdString();
    EXPECT_FALSE(shortcuts.calls.back().second);

    launch();
    EXPECT_EQ(openQuestion(), nullptr);
    ASSERT_NE(bindingItem(), nullptr);
    bindingItem()->trigger();
    box = openQuestion();
    ASSERT_NE(box, nullptr);
    answer(box, QStringLiteral("Instellen"));
    EXPECT_TRUE(shortcuts.calls.back().second);
}

// On Wayland the hotkey menu and the key capture say which keys the desktop binds and what
// to do, in the interface language; an X11 session's service has nothing to say.
TEST_F(DesktopShortcutConsentTest, TheMenuAndTheCaptureSayWhichKeysTheDesktopBinds) {
    shortcuts.setKeysHint([] { return shortcutKeysHint(ShortcutMechanism::Portal); });
    h.writeConfig(R"({"engine": "local", "desktop_shortcut_allowed": true})");
    launch();
    const auto hint = [this]() -> QAction* {
        for (QAction* item : app->trayMenu()->menu()->actions())
            if (QMenu* sub = item->menu())
                for (QAction* a : sub->actions())
                    if (a->objectName() == QLatin1String("hotkeyHint")) return a;
        return nullptr;
    };
    ASSERT_NE(hint(), nullptr);
    EXPECT_TRUE(hint()->isVisible());
    EXPECT_TRUE(hint()->text().startsWith(QStringLiteral("Het bureaublad bindt de toets")))
        << hint()->text().toStdString();

    app->hotkeyCapture().start();
    h.platform.mainQueue.advance(0.5);
    EXPECT_TRUE(app->messages().text().contains(QStringLiteral("bevestig het als het bureaublad erom vraagt")))
        << app->messages().text().toStdString();

    h.writeConfig(R"({"engine": "local", "desktop_shortcut_allowed": true, "app_language": "en"})");
    launch();
    ASSERT_NE(hint(), nullptr);
    EXPECT_TRUE(hint()->text().startsWith(QStringLiteral("The desktop binds the key"))) << hint()->text().toStdString();

    shortcuts.setKeysHint({});
    launch();
    EXPECT_FALSE(hint()->isVisible());
}

}  // namespace
