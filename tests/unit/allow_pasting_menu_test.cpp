// "Allow pasting…" in the tray menu where typing keys waits for the user's consent: shown
// until it is given, asking when chosen, and not offered at all where no consent is needed.
#include "AppHarness.h"

#include "base/Language.h"
#include "platform/PasteConsent.h"
#include "ui/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

class FakeConsent final : public PasteConsent {
public:
    State consent() const override { return state; }
    void askConsent() override {
        ++asked;
        become(State::Asking);
    }
    void setConsentChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }
    void become(State next) {
        state = next;
        if (changed) changed();
    }

    State state = State::NotAsked;
    int asked = 0;
    std::function<void()> changed;
};

class AllowPastingMenuTest : public ::testing::Test {
protected:
    void launch(PasteConsent* consent) {
        app.reset();
        PlatformServices services = h.platform.services();
        services.pasteConsent = consent;
        app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
        app->start();
    }
    // The item by its title in either language; null when it is not shown.
    QAction* item() const {
        for (QAction* a : app->trayMenu()->menu()->actions())
            if (a->isVisible() &&
                (a->text() == QStringLiteral("Plakken toestaan…") || a->text() == QStringLiteral("Allow pasting…")))
                return a;
        return nullptr;
    }

    test::AppHarness h;
    std::unique_ptr<Application> app;
};

TEST_F(AllowPastingMenuTest, ShownUntilConsentIsGivenAndAsksWhenChosen) {
    FakeConsent consent;
    launch(&consent);
    ASSERT_NE(item(), nullptr);
    EXPECT_TRUE(item()->isEnabled());
    EXPECT_EQ(item()->text(), QStringLiteral("Plakken toestaan…"));

    item()->trigger();
    EXPECT_EQ(consent.asked, 1);
    // While the dialog is open, a second choice would only ask twice.
    ASSERT_NE(item(), nullptr);
    EXPECT_FALSE(item()->isEnabled());

    consent.become(PasteConsent::State::Refused);
    ASSERT_NE(item(), nullptr);
    EXPECT_TRUE(item()->isEnabled());

    consent.become(PasteConsent::State::Granted);
    EXPECT_EQ(item(), nullptr);

    // A session the desktop ended later needs consent again.
    consent.become(PasteConsent::State::NotAsked);
    ASSERT_NE(item(), nullptr);
    setInterfaceLanguage(QStringLiteral("en"));
    app->trayMenu()->update();
    EXPECT_EQ(item()->text(), QStringLiteral("Allow pasting…"));
    setInterfaceLanguage(QStringLiteral("nl"));
}

TEST_F(AllowPastingMenuTest, NotOfferedWhereKeysNeedNoConsent) {
    launch(nullptr);
    EXPECT_EQ(item(), nullptr);
}

}  // namespace
