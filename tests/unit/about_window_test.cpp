// The About window's texts, layout and buttons, offscreen.
#include "FakePlatform.h"
#include "FakeSecretStore.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "base/AppInfo.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "config/Keychain.h"
#include "ui/AppIcon.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useFreshDataFolder();
        d = std::make_unique<AppDelegate>(platform.services(), secrets);
        d->statusItem = platform.statusBar.makeStatusItem();
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }
    template <typename T>
    T* child(const char* name) const {
        auto* found = d->aboutWindow->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }

    FakeSecretStore secrets;
    FakePlatform platform;
    std::unique_ptr<AppDelegate> d;
};

TEST_F(AboutWindowTest, TextsFollowTheLanguageOfTheMoment) {
    struct Texts {
        const char* lang;
        const char* title;
        const char* tagline;
        const char* features;
        const char* disclaimer;
        const char* support;
        const char* feedback;
    };
    const Texts cases[] = {
        {"nl", "Over Talvo", "Praat in plaats van typen - in elke app op je Mac.",
         "•  Dicteren met een sneltoets, overal waar je kunt typen\n"
         "•  Gratis & onbeperkt met lokale Whisper - of je eigen OpenAI/Groq-sleutel\n"
         "•  Muziek dempt automatisch tijdens het opnemen\n"
         "•  Zelf je sneltoets kiezen · Nederlands & Engels\n"
         "•  Privacy eerst: lokaal verwerken kan volledig offline; je sleutel staat veilig in de Sleutelhanger\n"
         "•  Vangnet: mist de cloud een stuk, dan vult lokale Whisper het aan",
         "Transcriptie kan fouten bevatten. Controleer belangrijke tekst voordat je erop handelt. Gebruik op eigen "
         "risico.",
         "Gratis en zonder abonnement, gemaakt door één persoon. Steun je Talvo met een eenmalige aankoop, dan blijft "
         "het zich ontwikkelen - nooit een abonnement.",
         "Feedback geven"},
        {"en", "About Talvo", "Talk instead of type - in any app on your Mac.",
         "•  Dictate with a hotkey, anywhere you can type\n"
         "•  Free & unlimited with local Whisper - or your own OpenAI/Groq key\n"
         "•  Music ducks automatically while recording\n"
         "•  Choose your own hotkey · Dutch & English\n"
         "•  Privacy first: local processing can run fully offline; your key is stored safely in the Keychain\n"
         "•  Safety net: if the cloud drops a chunk, local Whisper fills it in",
         "Transcription may contain errors. Check important text before acting on it. Use at your own risk.",
         "Free and subscription-free, made by one person. Support Talvo with a one-time purchase and it keeps "
         "improving - never a subscription.",
         "Give feedback"},
        // Any other language value reads Dutch.
        {"de", "Over Talvo", "Praat in plaats van typen - in elke app op je Mac.", nullptr, nullptr, nullptr,
         "Feedback geven"},
    };
    QString maker;
    for (const Texts& c : cases) {
        setInterfaceLanguage(QString::fromLatin1(c.lang));
        d->openAbout();
        EXPECT_EQ(d->aboutWindow->windowTitle(), QString::fromUtf8(c.title)) << c.lang;
        EXPECT_EQ(text("nameLabel"), QStringLiteral("Talvo ") + QString::fromLatin1(kAppVersion));
        EXPECT_EQ(text("tagline"), QString::fromUtf8(c.tagline));
        if (c.features) {
            EXPECT_EQ(text("features"), QString::fromUtf8(c.features));
            EXPECT_EQ(text("disclaimer"), QString::fromUtf8(c.disclaimer));
            EXPECT_EQ(text("supportNote"), QString::fromUtf8(c.support));
        }
        EXPECT_EQ(child<QPushButton>("websiteButton")->text(), "Website");
        EXPECT_EQ(child<QPushButton>("feedbackButton")->text(), QString::fromUtf8(c.feedback));
        if (maker.isEmpty()) maker = text("makerLabel");
        EXPECT_EQ(text("makerLabel"), maker);
    }
    EXPECT_FALSE(maker.isEmpty());
}

TEST_F(AboutWindowTest, LayoutAndLookFollowThePart) {
    d->openAbout();
    QWidget* w = d->aboutWindow.get();
    EXPECT_EQ(w->size(), QSize(460, 470));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    const std::pair<const char*, QRect> frames[] = {
        {"appIcon", {198, 20, 64, 64}},        {"nameLabel", {20, 90, 420, 24}},
        {"tagline", {20, 120, 420, 18}},       {"features", {30, 150, 400, 170}},
        {"disclaimer", {30, 330, 400, 34}},    {"supportNote", {30, 370, 400, 40}},
        {"websiteButton", {30, 418, 130, 32}}, {"feedbackButton", {165, 418, 130, 32}},
        {"makerLabel", {300, 427, 130, 16}},
    };
    for (const auto& [name, rect] : frames) {
        QWidget* widget = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->geometry(), rect) << name;
    }
    const QFont nameFont = child<QLabel>("nameLabel")->font();
    EXPECT_EQ(nameFont.pixelSize(), 18);
    EXPECT_EQ(nameFont.weight(), QFont::DemiBold);
    EXPECT_EQ(child<QLabel>("features")->font().pixelSize(), 12);
    EXPECT_EQ(child<QLabel>("disclaimer")->font().pixelSize(), 10);
    EXPECT_EQ(child<QLabel>("supportNote")->font().pixelSize(), 11);
    EXPECT_TRUE(child<QLabel>("features")->wordWrap());
    EXPECT_EQ(child<QLabel>("makerLabel")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Secondary text is fainter than the window's, tertiary fainter still.
    const auto alpha = [&](const char* name) {
        return child<QLabel>(name)->palette().color(QPalette::WindowText).alpha();
    };
    EXPECT_LT(alpha("supportNote"), 255);
    EXPECT_LT(alpha("disclaimer"), alpha("supportNote"));
    EXPECT_EQ(alpha("features"), 255);

    const QPixmap icon = child<QLabel>("appIcon")->pixmap();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(64, 64));
}

TEST_F(AboutWindowTest, OpeningTwiceLeavesOneVisibleWindow) {
    d->openAbout();
    const QPointer<QWidget> first = d->aboutWindow.get();
    d->openAbout();
    EXPECT_NE(d->aboutWindow.get(), first.data());
    int visible = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Over Talvo")) ++visible;
    }
    EXPECT_EQ(visible, 1);

    d->aboutWindow->close();
    EXPECT_FALSE(d->aboutWindow->isVisible());
    EXPECT_NE(d->aboutWindow, nullptr);
}

TEST_F(AboutWindowTest, ButtonsAndTheMenuItemOpenTheirPages) {
    d->openAbout();
    QTest::mouseClick(child<QPushButton>("websiteButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("feedbackButton"), Qt::LeftButton);

    d->buildMenu();
    QMenu* menu = platform.statusBar.last->menu;
    ASSERT_NE(menu, nullptr);
    QAction* feedbackItem = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("Feedback of idee insturen…")) feedbackItem = a;
    }
    ASSERT_NE(feedbackItem, nullptr);
    feedbackItem->trigger();

    const std::vector<QUrl> expected{QUrl(kWebsiteURL), QUrl(kFeedbackURL), QUrl(kFeedbackURL)};
    EXPECT_EQ(platform.urlOpener.opened, expected);
}

TEST_F(AboutWindowTest, AppIconIsADesktopSizedSquare) {
    const QIcon icon = appIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    const QImage image = icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(256, 256));
    // A tile with transparent corners and a white microphone in the middle.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(image.pixelColor(128, 56), QColor(Qt::white));
    EXPECT_GT(qBlue(image.pixel(128, 235)), qRed(image.pixel(128, 235)));
}

}  // namespace
