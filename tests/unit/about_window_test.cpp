// The About window's texts, layout and buttons, offscreen, and its owner's side.
#include "AppHarness.h"
#include "TextFit.h"

#include "base/AppInfo.h"
#include "base/Language.h"
#include "ui/AboutWindow.h"
#include "ui/AppIcon.h"
#include "ui/TrayMenu.h"
#include "ui/WebAddress.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

using namespace talvo;
using namespace talvo::test;

namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useFreshDataFolder(); }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }
    // A window in the language of the moment.
    AboutWindow& open() {
        window = std::make_unique<AboutWindow>(opener);
        return *window;
    }
    template <typename T>
    T* child(const char* name) const {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    QRect at(const char* name) const { return child<QWidget>(name)->geometry(); }

    FakeUrlOpener opener;
    std::unique_ptr<AboutWindow> window;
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
        {"nl", "Over Talvo", "Praat in plaats van typen - in elk programma op je computer.",
         "•  Dicteren met een sneltoets, overal waar je kunt typen\n"
         "•  Gratis & onbeperkt met lokale Whisper - of je eigen OpenAI/Groq-sleutel\n"
         "•  Muziek dempt automatisch tijdens het opnemen\n"
         "•  Zelf je sneltoets kiezen · Nederlands & Engels\n"
         "•  Privacy eerst: lokaal verwerken kan volledig offline; je sleutel staat veilig in de sleutelring\n"
         "•  Vangnet: mist de cloud een stuk, dan vult lokale Whisper het aan",
         "Transcriptie kan fouten bevatten. Controleer belangrijke tekst voordat je erop handelt. Gebruik op eigen "
         "risico.",
         "Gratis en zonder abonnement, gemaakt door één persoon. Steun je Talvo met een eenmalige aankoop, dan blijft "
         "het zich ontwikkelen - nooit een abonnement.",
         "Feedback geven"},
        {"en", "About Talvo", "Talk instead of type - in any app on your computer.",
         "•  Dictate with a hotkey, anywhere you can type\n"
         "•  Free & unlimited with local Whisper - or your own OpenAI/Groq key\n"
         "•  Music ducks automatically while recording\n"
         "•  Choose your own hotkey · Dutch & English\n"
         "•  Privacy first: local processing can run fully offline; your key is stored safely in the keyring\n"
         "•  Safety net: if the cloud drops a chunk, local Whisper fills it in",
         "Transcription may contain errors. Check important text before acting on it. Use at your own risk.",
         "Free and subscription-free, made by one person. Support Talvo with a one-time purchase and it keeps "
         "improving - never a subscription.",
         "Give feedback"},
        // Any other language value reads Dutch.
        {"de", "Over Talvo", "Praat in plaats van typen - in elk programma op je computer.", nullptr, nullptr, nullptr,
         "Feedback geven"},
    };
    QString maker;
    for (const Texts& c : cases) {
        setInterfaceLanguage(QString::fromLatin1(c.lang));
        open();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title)) << c.lang;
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

TEST_F(AboutWindowTest, LayoutAndLook) {
    QWidget& w = open();
    EXPECT_GE(w.width(), 460);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // One column, top to bottom, with the buttons and the maker's name on the last row.
    const char* const column[] = {"appIcon",    "nameLabel",   "tagline",      "features",
                                  "disclaimer", "supportNote", "websiteButton"};
    for (std::size_t i = 1; i < std::size(column); ++i) {
        EXPECT_GE(at(column[i]).top(), at(column[i - 1]).bottom()) << column[i];
    }
    EXPECT_EQ(at("appIcon").size(), QSize(64, 64));
    EXPECT_LE(std::abs(at("appIcon").center().x() - w.rect().center().x()), 1);
    for (const char* centred : {"nameLabel", "tagline"}) {
        EXPECT_EQ(child<QLabel>(centred)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << centred;
        EXPECT_LE(std::abs(at(centred).center().x() - w.rect().center().x()), 1) << centred;
    }
    const char* const row[] = {"websiteButton", "feedbackButton", "makerLabel"};
    for (std::size_t i = 1; i < std::size(row); ++i) {
        EXPECT_GT(at(row[i]).left(), at(row[i - 1]).right()) << row[i];
        EXPECT_EQ(at(row[i]).center().y(), at("websiteButton").center().y()) << row[i];
    }
    // The body text and the last row are set in from the title lines, and end together.
    EXPECT_GT(at("features").left(), at("nameLabel").left());
    EXPECT_EQ(at("websiteButton").left(), at("features").left());
    EXPECT_EQ(at("makerLabel").right(), at("features").right());
    for (const char* button : {"websiteButton", "feedbackButton"}) {
        EXPECT_GE(at(button).width(), 130) << button;
        EXPECT_GE(at(button).height(), 32) << button;
    }

    const QFont nameFont = child<QLabel>("nameLabel")->font();
    EXPECT_EQ(nameFont.pixelSize(), 18);
    EXPECT_EQ(nameFont.weight(), QFont::DemiBold);
    EXPECT_EQ(child<QLabel>("tagline")->font().pixelSize(), 13);
    EXPECT_EQ(child<QLabel>("features")->font().pixelSize(), 12);
    EXPECT_EQ(child<QLabel>("disclaimer")->font().pixelSize(), 10);
    EXPECT_EQ(child<QLabel>("supportNote")->font().pixelSize(), 11);
    EXPECT_EQ(child<QLabel>("makerLabel")->font().pixelSize(), 11);
    for (const char* wrapped : {"features", "disclaimer", "supportNote"}) {
        EXPECT_TRUE(child<QLabel>(wrapped)->wordWrap()) << wrapped;
    }
    EXPECT_EQ(child<QLabel>("makerLabel")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Secondary text is fainter than the window's, tertiary fainter still; the disclaimer
    // is faint fine print, but no fainter than it reads (its contrast has a test of its own).
    const auto alpha = [&](const char* name) {
        return child<QLabel>(name)->palette().color(QPalette::WindowText).alpha();
    };
    EXPECT_LT(alpha("supportNote"), 255);
    EXPECT_EQ(alpha("tagline"), alpha("supportNote"));
    EXPECT_LT(alpha("makerLabel"), alpha("supportNote"));
    EXPECT_LT(alpha("disclaimer"), 255);
    EXPECT_GE(alpha("disclaimer"), alpha("makerLabel"));
    EXPECT_EQ(alpha("features"), 255);

    const QPixmap icon = child<QLabel>("appIcon")->pixmap();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(64, 64));
}

// The contrast ratio of the web's accessibility guidelines, of a text colour (with its
// alpha, over the background) against the background.
double contrastRatio(const QColor& text, const QColor& background) {
    const auto luminance = [](double r, double g, double b) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const double a = text.alphaF();
    const double lt =
        luminance(a * text.redF() + (1 - a) * background.redF(), a * text.greenF() + (1 - a) * background.greenF(),
                  a * text.blueF() + (1 - a) * background.blueF());
    const double lb = luminance(background.redF(), background.greenF(), background.blueF());
    return (std::max(lt, lb) + 0.05) / (std::min(lt, lb) + 0.05);
}

TEST_F(AboutWindowTest, TheDisclaimerReadsOnLightAndDarkWindows) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    QPalette lowKey = before;  // grey text on a grey window: nothing to fade
    lowKey.setColor(QPalette::Window, QColor(0xd0, 0xd0, 0xd0));
    lowKey.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    for (const auto& [name, palette] :
         {std::pair{"light", before}, std::pair{"dark", dark}, std::pair{"low", lowKey}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        QWidget& w = open();
        const QColor background = w.palette().color(QPalette::Window);
        const QColor text = child<QLabel>("disclaimer")->palette().color(QPalette::WindowText);
        EXPECT_GE(contrastRatio(text, background), 4.5);
        // Still fine print where the theme leaves room for it.
        if (contrastRatio(palette.color(QPalette::WindowText), background) > 7) {
            EXPECT_LT(text.alpha(), 255);
        }
    }
    QApplication::setPalette(before);
}

TEST_F(AboutWindowTest, EscapeClosesIt) {
    QWidget& w = open();
    w.show();
    ASSERT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(AboutWindowTest, NoTextIsCutOffInEitherLanguage) {
    for (const char* lang : {"nl", "en"}) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        open().show();
        EXPECT_EQ(cutOffTexts(*window), std::vector<std::string>{}) << lang;
    }
}

// A bug report can tell how the text reached the program: the mechanism is in the fine
// print, whole, and absent when the owner names none.
TEST_F(AboutWindowTest, TheDeliveryMechanismIsNamedInTheDetails) {
    EXPECT_EQ(open().findChild<QLabel*>(QStringLiteral("deliveryLabel")), nullptr);
    const QString mechanism = QStringLiteral(
        "wayland (sway): clipboard wlr-data-control, keystroke virtual keyboard; portals: RemoteDesktop v1");
    for (const char* lang : {"nl", "en"}) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        window = std::make_unique<AboutWindow>(opener, mechanism);
        window->show();
        EXPECT_TRUE(text("deliveryLabel").endsWith(mechanism)) << lang;
        EXPECT_EQ(cutOffTexts(*window), std::vector<std::string>{}) << lang;
    }
}

TEST_F(AboutWindowTest, ButtonsOpenTheirPagesButNoAddressWithoutAScheme) {
    open();
    QTest::mouseClick(child<QPushButton>("websiteButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("feedbackButton"), Qt::LeftButton);
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl(kWebsiteURL), QUrl(kFeedbackURL)}));

    for (const char* address : {"talvo.app", "http://[broken"}) openWebAddress(opener, QString::fromLatin1(address));
    EXPECT_EQ(opener.opened.size(), 2u);
}

// The window's owner: one window at a time, and the menu's feedback item.
class AboutOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { h.launch(); }
    QAction* menuItem(const QString& title) const {
        QMenu* menu = h.platform.statusBar.last->menu;
        if (!menu) return nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == title) return a;
        }
        return nullptr;
    }
    void openAbout() const {
        QAction* about = menuItem(QStringLiteral("Over Talvo…"));
        ASSERT_NE(about, nullptr);
        about->trigger();
    }
    AboutWindow* aboutWindow() const { return h.app->aboutWindow(); }

    AppHarness h;
};

TEST_F(AboutOwnerTest, OpeningTwiceLeavesOneVisibleWindow) {
    openAbout();
    const QPointer<QWidget> first = aboutWindow();
    openAbout();
    EXPECT_NE(aboutWindow(), first.data());
    int visible = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Over Talvo")) ++visible;
    }
    EXPECT_EQ(visible, 1);

    aboutWindow()->close();
    EXPECT_FALSE(aboutWindow()->isVisible());
    EXPECT_NE(aboutWindow(), nullptr);
}

TEST_F(AboutOwnerTest, TheMenuItemOpensTheFeedbackPage) {
    QAction* feedbackItem = menuItem(QStringLiteral("Feedback of idee insturen…"));
    ASSERT_NE(feedbackItem, nullptr);
    feedbackItem->trigger();
    EXPECT_EQ(h.platform.urlOpener.opened, std::vector<QUrl>{QUrl(kFeedbackURL)});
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
