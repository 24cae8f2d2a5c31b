// The tray and menu icons on a HiDPI screen: asked for at a scale above 1, they come at
// that many device pixels to the point and are painted there, not painted at 1× and
// enlarged. Qt changed what it asks an icon engine for in 6.8; this holds on either.
#include "platform/linux/TintedIcon.h"
#include "ui/TalvoIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

QImage imageOf(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// The widest run of half-covered pixels along row y: an edge painted at this resolution
// takes at most one, one painted at half of it and enlarged takes two or more.
int widestEdge(const QImage& image, int y) {
    int widest = 0;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int a = qAlpha(image.pixel(x, y));
        run = (a > 30 && a < 225) ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    return widest;
}

// The mask drawn straight into an image of that many device pixels.
QImage drawnAt(const QSize& device) {
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        TalvoIcon::draw(p, QStringLiteral("mic"), QRectF(QPointF(0, 0), QSizeF(device)));
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(HiDpiIconTest, TheMenuIconIsPaintedInDevicePixels) {
    const QIcon icon = TalvoIcon::menuBar(QStringLiteral("mic"));
    // (scale, device size of the 18 × 16-point image)
    const struct {
        qreal scale;
        QSize device;
    } cases[] = {{1.0, {18, 16}}, {1.5, {27, 24}}, {2.0, {36, 32}}, {3.0, {54, 48}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const QPixmap pixmap = icon.pixmap(QSize(18, 16), c.scale);
        EXPECT_EQ(pixmap.size(), c.device);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.scale);
        EXPECT_TRUE(imageOf(pixmap) == drawnAt(c.device));
    }
    // The outline's left stroke, 1.5 points from x = 0, is three device pixels at 2×.
    const QImage sharp = imageOf(icon.pixmap(QSize(18, 16), 2.0));
    EXPECT_GT(qAlpha(sharp.pixel(2, 16)), 225);
    EXPECT_LT(qAlpha(sharp.pixel(3, 16)), 30);
    EXPECT_LE(widestEdge(sharp, 16), 1);
}

TEST(HiDpiIconTest, TheTrayIconIsPaintedInDevicePixels) {
    const QIcon tray = tintedIcon(TalvoIcon::menuBar(QStringLiteral("mic")), QColor(Qt::white));
    const QPixmap pixmap = tray.pixmap(QSize(22, 22), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
    const QImage image = imageOf(pixmap);
    EXPECT_EQ(image.pixel(22, 22) & 0xffffffU, 0xffffffU);  // the colour asked for
    // The 18 × 16 image sits 2 points in and 3 down: its left stroke is device pixels 4 to 6
    // on row 6 + 16.
    EXPECT_EQ(qAlpha(image.pixel(3, 22)), 0);
    EXPECT_GT(qAlpha(image.pixel(4, 22)), 225);
    EXPECT_GT(qAlpha(image.pixel(6, 22)), 225);
    EXPECT_LT(qAlpha(image.pixel(7, 22)), 30);
    EXPECT_LE(widestEdge(image, 22), 1);
    // And at a fractional scale, still the whole size in device pixels.
    const QPixmap fractional = tray.pixmap(QSize(22, 22), 1.5);
    EXPECT_EQ(fractional.size(), QSize(33, 33));
    EXPECT_DOUBLE_EQ(fractional.devicePixelRatio(), 1.5);
}
