// The status-area images, rendered and inspected pixel by pixel.
#include "ui/TalvoIcon.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

// At 4 device pixels per point every shape is several pixels wide.
constexpr qreal kDpr = 4;

QImage render(const QString& state) {
    return TalvoIcon::menuBar(state).pixmap(QSize(18, 16), kDpr).toImage().convertToFormat(QImage::Format_ARGB32);
}

int alphaAt(const QImage& image, qreal xPoints, qreal yPoints) {
    return qAlpha(image.pixel(static_cast<int>(xPoints * kDpr), static_cast<int>(yPoints * kDpr)));
}

// Bar centres: the middle bar at x = 9, the others 4.6 points to either side; all are
// centred on y = 8.
constexpr qreal kBarX[] = {9 - 4.6, 9, 9 + 4.6};

TEST(TalvoIconTest, EachStateIsMadeOnceAndIsAMaskRenderedAtThePixelRatio) {
    const QIcon first = TalvoIcon::menuBar("mic");
    EXPECT_EQ(TalvoIcon::menuBar("mic").cacheKey(), first.cacheKey());
    EXPECT_NE(TalvoIcon::menuBar("waveform").cacheKey(), first.cacheKey());
    EXPECT_TRUE(first.isMask());
    const QPixmap crisp = first.pixmap(QSize(18, 16), 2.0);
    EXPECT_EQ(crisp.size(), QSize(36, 32));
    EXPECT_DOUBLE_EQ(crisp.devicePixelRatio(), 2.0);
}

TEST(TalvoIconTest, MicStrokesTheOutlineAndFillsThreeBars) {
    const QImage mic = render("mic");
    for (const qreal x : kBarX) EXPECT_GT(alphaAt(mic, x, 8), 200) << x;
    // Between the bars, and inside the outline away from them: empty.
    EXPECT_EQ(alphaAt(mic, 9 - 2.3, 8), 0);
    EXPECT_EQ(alphaAt(mic, 3, 8), 0);
    // The outline's stroke along the left edge (inset 0.75, 1.5 wide).
    EXPECT_GT(alphaAt(mic, 0.75, 8), 200);
    // Nothing outside the image's rounded corner.
    EXPECT_EQ(alphaAt(mic, 0.1, 0.1), 0);
    // The middle bar is taller: 0.78 × 10 against 0.42 × 10 points.
    EXPECT_GT(alphaAt(mic, 9, 8 - 3.5), 200);
    EXPECT_EQ(alphaAt(mic, 9 - 4.6, 8 - 3.5), 0);
}

TEST(TalvoIconTest, WaveformIsTheFilledShapeWithTheBarsCutOut) {
    const QImage mic = render("mic");
    const QImage wave = render("waveform");
    for (const qreal x : kBarX) {
        EXPECT_GT(alphaAt(mic, x, 8), 200);
        EXPECT_EQ(alphaAt(wave, x, 8), 0) << "slot at " << x;
    }
    // Filled everywhere else inside the outline.
    EXPECT_GT(alphaAt(wave, 3, 8), 200);
    EXPECT_GT(alphaAt(wave, 9 - 2.3, 8), 200);
    EXPECT_GT(alphaAt(wave, 9, 2), 200);
}

TEST(TalvoIconTest, HourglassHasThreeDotsOnTheMiddleLine) {
    const QImage hourglass = render("hourglass");
    // Dot centres: lower-left corners at midX − 5.8, − 1.2, + 3.4, diameter 2.4.
    for (const qreal x : {9 - 4.6, 9.0, 9 + 4.6}) EXPECT_GT(alphaAt(hourglass, x, 8), 200) << x;
    for (const qreal x : {9 - 2.3, 9 + 2.3}) EXPECT_EQ(alphaAt(hourglass, x, 8), 0) << x;
    // Dots, not bars: nothing above or below them.
    EXPECT_EQ(alphaAt(hourglass, 9, 8 - 2.5), 0);
    EXPECT_EQ(alphaAt(hourglass, 9, 8 + 2.5), 0);
}

TEST(TalvoIconTest, KeyboardShowsAQuestionMarkAndUnknownNamesDrawLikeMic) {
    const QImage keyboard = render("keyboard");
    EXPECT_NE(keyboard, render("mic"));
    int ink = 0;
    for (int y = static_cast<int>(4 * kDpr); y < static_cast<int>(12 * kDpr); ++y) {
        for (int x = static_cast<int>(6 * kDpr); x < static_cast<int>(12 * kDpr); ++x) {
            if (qAlpha(keyboard.pixel(x, y)) > 128) ++ink;
        }
    }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(render("something-else"), render("mic"));
    EXPECT_EQ(render(""), render("mic"));
}

}  // namespace
