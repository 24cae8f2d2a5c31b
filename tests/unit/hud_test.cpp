// The level meter's drawing and the message panel's timing, on the test clock.
#include "ManualMainQueue.h"
#include "ui/LevelView.h"
#include "ui/MessageHUD.h"
#include "ui/RecordingHUD.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace talvo;

namespace {

constexpr qreal kDpr = 4;

QImage renderMeter(LevelView& view) {
    QImage image(QSize(190, 38) * kDpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(kDpr);
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

// The height in points of bar i (0 = oldest), measured down its middle column.
qreal barHeight(const QImage& image, int i) {
    const qreal slot = 140.0 / 30;
    const int x = static_cast<int>((34 + slot * i + slot / 2) * kDpr);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (qRed(image.pixel(x, y)) > 128) ++lit;
    }
    return lit / kDpr;
}

TEST(LevelViewTest, BarsScaleToTheMeterHeightWithAMinimumAndTheNewestAtTheRight) {
    LevelView view;
    view.resize(190, 38);
    view.push(1.0f);
    view.push(0.05f);
    view.push(0.5f);
    const QImage image = renderMeter(view);
    EXPECT_NEAR(barHeight(image, 27), 20.0, 0.5);
    EXPECT_NEAR(barHeight(image, 28), 2.5, 0.5);
    EXPECT_NEAR(barHeight(image, 29), 10.0, 0.5);
    EXPECT_NEAR(barHeight(image, 0), 2.5, 0.5);
    // Bars grow from the middle line: the full one spans the meter area, y 9...29.
    const int x = static_cast<int>((34 + 140.0 / 30 * 27.5) * kDpr);
    EXPECT_GT(qRed(image.pixel(x, static_cast<int>(9.5 * kDpr))), 128);
    EXPECT_LT(qRed(image.pixel(x, static_cast<int>(8.5 * kDpr))), 128);
    EXPECT_LT(qRed(image.pixel(x, static_cast<int>(29.5 * kDpr))), 128);
    // The red dot, and the capsule's transparent corner.
    const QRgb dot = image.pixel(static_cast<int>(20.5 * kDpr), static_cast<int>(19 * kDpr));
    EXPECT_GT(qRed(dot), 200);
    EXPECT_LT(qGreen(dot), 100);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(LevelViewTest, ThirtyLevelsOfHistoryAndAResetMeterIsFlat) {
    RecordingHUD hud;
    LevelView& view = hud.levelView();
    for (int i = 0; i < 40; ++i) hud.push(0.9f);
    EXPECT_EQ(view.history().size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(barHeight(renderMeter(view), i), 18.0, 0.5) << i;

    // A new recording starts flat: every bar at the minimum.
    hud.show();
    ASSERT_NE(hud.panel(), nullptr);
    EXPECT_EQ(view.history(), std::vector<float>(30, 0.0f));
    const QImage flat = renderMeter(view);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(barHeight(flat, i), 2.5, 0.5) << i;
    // Levels arriving after a hide still scroll the hidden meter.
    hud.hide();
    EXPECT_FALSE(hud.panel()->isVisible());
    hud.push(1.0f);
    EXPECT_EQ(view.history().back(), 1.0f);
}

TEST(RecordingHUDTest, SitsCentred56PointsFromTheBottomOrTopOfTheFreeArea) {
    RecordingHUD hud;
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_EQ(hud.showing(), RecordingHUD::Showing::Nothing);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        RecordingHUD::Position position;
        bool transcribing;
    };
    const Case cases[] = {
        {"recording at the bottom", RecordingHUD::Position::Bottom, false},
        {"transcribing at the bottom", RecordingHUD::Position::Bottom, true},
        {"recording at the top", RecordingHUD::Position::Top, false},
        {"transcribing at the top", RecordingHUD::Position::Top, true},
    };
    QWidget* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.transcribing) {
            hud.showTranscribing(c.position);
        } else {
            hud.show(c.position);
        }
        QWidget* panel = hud.panel();
        ASSERT_NE(panel, nullptr);
        if (!first) first = panel;
        EXPECT_EQ(panel, first);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(hud.showing(),
                  c.transcribing ? RecordingHUD::Showing::Transcribing : RecordingHUD::Showing::Recording);
        // The meter, or the transcribing capsule in its place, at the meter's size;
        // Escape's hint only while Escape can cancel.
        EXPECT_EQ(hud.levelView().isVisibleTo(panel), !c.transcribing);
        EXPECT_EQ(hud.transcribingLabel()->isVisibleTo(panel), c.transcribing);
        EXPECT_EQ(hud.hint()->isVisibleTo(panel), !c.transcribing);
        EXPECT_EQ((c.transcribing ? hud.transcribingLabel()->size() : hud.levelView().size()), QSize(190, 38));
        const QRect frame = panel->geometry();
        EXPECT_EQ(frame.center().x() - free.center().x(), 0);
        if (c.position == RecordingHUD::Position::Top) {
            EXPECT_EQ(frame.y() - free.y(), 56);
        } else {
            EXPECT_EQ(free.y() + free.height() - (frame.y() + frame.height()), 56);
        }
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    }
    hud.hide();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(hud.showing(), RecordingHUD::Showing::Nothing);
}

class MessageHUDTest : public ::testing::Test {
protected:
    test::ManualMainQueue clock;
    MessageHUD hud{clock};
    bool visible() const { return hud.panel() && hud.panel()->isVisible(); }
};

TEST_F(MessageHUDTest, IsCentredOnTheFreeAreaAndHighEnoughForTwoLines) {
    hud.show("Hallo");
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = hud.panel()->geometry();
    // 12 points above and below a text box of at least 40, or two lines of its font.
    QFont font = QApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    const int twoLines = static_cast<int>(std::ceil(2 * QFontMetricsF(font).lineSpacing()));
    EXPECT_EQ(frame.size(), QSize(460, 24 + std::max(40, twoLines)));
    EXPECT_EQ(frame.x(), free.x() + free.width() / 2 - 230);
    EXPECT_EQ(frame.y(), free.y() + free.height() / 2 - frame.height() / 2);
    EXPECT_EQ(hud.text(), "Hallo");
}

TEST_F(MessageHUDTest, AFontWithTallLinesGetsATallerPanel) {
    const QFont before = QApplication::font();
    QFont tall = before;
    // Its lines are taller than the usual sans fonts' (fonts-urw-base35).
    tall.setFamily(QStringLiteral("URW Bookman"));
    tall.setPixelSize(15);
    tall.setWeight(QFont::Medium);
    const int twoLines = static_cast<int>(std::ceil(2 * QFontMetricsF(tall).lineSpacing()));
    if (twoLines <= 40) GTEST_SKIP() << "no font with tall lines here";
    QApplication::setFont(tall);
    // The panel measures its font when it is made.
    MessageHUD fresh(clock);
    fresh.show(QStringLiteral("Kort"));
    QApplication::setFont(before);
    EXPECT_EQ(fresh.panel()->height(), 24 + twoLines);
}

TEST_F(MessageHUDTest, AMessageWithoutDelayCancelsThePreviousHide) {
    hud.show("first", 5.0);
    clock.advance(2.0);
    hud.show("second");
    clock.advance(10.0);
    EXPECT_TRUE(visible());
    EXPECT_EQ(hud.text(), "second");
    EXPECT_EQ(clock.activeTimers(), 0u);
    hud.hide();
    EXPECT_FALSE(visible());
}

TEST_F(MessageHUDTest, TheLatestDelayDecides) {
    hud.show("stays");
    clock.advance(3.0);
    EXPECT_TRUE(visible());
    hud.show("goes", 1.5);
    clock.advance(1.4);
    EXPECT_TRUE(visible());
    clock.advance(0.2);
    EXPECT_FALSE(visible());
    // A hide before the delay runs out leaves nothing pending.
    hud.show("again", 2.0);
    hud.hide();
    EXPECT_EQ(clock.activeTimers(), 0u);
    hud.show("later");
    clock.advance(5.0);
    EXPECT_TRUE(visible());
}

TEST_F(MessageHUDTest, ALongerMessageWidensThePanelThenWrapsAndIsShownWhole) {
    // Rows and columns with white text pixels in them.
    const auto ink = [&] {
        QImage image(hud.panel()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        hud.panel()->render(&image);
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 160) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    QFont font = QApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);

    hud.show("Kort");
    const QSize shortSize = hud.panel()->size();
    EXPECT_EQ(shortSize.width(), 460);
    const QRect shortInk = ink();
    // Centred in the panel, both ways.
    EXPECT_NEAR(shortInk.top(), shortSize.height() - 1 - shortInk.bottom(), 3);
    EXPECT_NEAR(shortInk.left(), shortSize.width() - 1 - shortInk.right(), 3);

    // One line wider than 460 allows: the panel grows to hold it on one line.
    const QString oneLine = QString("woord ").repeated(10).trimmed();
    const int natural = static_cast<int>(std::ceil(metrics.horizontalAdvance(oneLine)));
    ASSERT_GT(natural, 460 - 36);
    ASSERT_LT(natural, 640 - 36);
    hud.show(oneLine);
    EXPECT_EQ(hud.panel()->size(), QSize(natural + 36, shortSize.height()));

    // Beyond 640 the text wraps, onto as many lines as it needs, all of it inside the
    // margins.
    hud.show(QString("woord ").repeated(80));
    EXPECT_EQ(hud.panel()->width(), 640);
    const QRect longInk = ink();
    EXPECT_GE(longInk.top(), 12);
    EXPECT_LE(longInk.bottom(), hud.panel()->height() - 12);
    EXPECT_GE(longInk.left(), 18);
    EXPECT_LE(longInk.right(), 640 - 18);
    const int lines = static_cast<int>(std::ceil(metrics.horizontalAdvance(QString("woord ").repeated(80)) / 604));
    ASSERT_GE(lines, 4);
    EXPECT_GT(longInk.height(), (lines - 1) * metrics.lineSpacing());
    EXPECT_EQ(hud.text(), QString("woord ").repeated(80));

    // Short again: back to the smallest panel.
    hud.show("Kort");
    EXPECT_EQ(hud.panel()->size(), shortSize);
}

}  // namespace
