// The real talvo binary with a tray host and a compositor, or without a tray at first.
// Screenshots go to <build>/artifacts.
#include "TalvoProcess.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>
#include <csignal>

using namespace talvo::test;

namespace {

QString artifact(const QString& name) {
    const QString dir = qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/artifacts";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

QImage screenshot(const QString& name) {
    const QString path = artifact(name);
    runTool("import", {"-window", "root", path});
    return QImage(path);
}

int darkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 80) ++n;
        }
    }
    return n;
}

QStringList freshHome() {
    const QString home = qEnvironmentVariable("TALVO_TEST_TMP") + "/home-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir().mkpath(home);
    return {"HOME=" + home, "XDG_DATA_HOME"};
}

TEST(TrayE2ETest, IconSitsInTheTrayAndEitherClickOpensTheMenu) {
    TalvoProcess talvo(freshHome());
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    const QImage tray = screenshot("tray.png");
    // The mask image, tinted dark on the light panel: an outline and three bars.
    EXPECT_GT(darkPixels(tray, *icon), 40);
    EXPECT_FALSE(menuFrame());

    for (const char* button : {"3", "1"}) {
        SCOPED_TRACE(button);
        const QPoint c = icon->center();
        runTool("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "click", button});
        std::optional<QRect> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = menuFrame()).has_value(); }));
        ASSERT_TRUE(talvo.waitUntilIdle());
        // Text on the menu: many dark glyph pixels, once the menu has been painted (where it
        // is then: a menu may be placed again once its size is known).
        EXPECT_TRUE(waitFor([&] {
            menu = menuFrame();
            return menu && darkPixels(screenshot(QString("menu-button%1.png").arg(button)), *menu) > 500;
        }));
        runTool("xdotool", {"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return !menuFrame(); }));
    }
    EXPECT_EQ(talvo.stop(SIGTERM), 0);
}

// On the windows named after the host, the selection owner among them: the foreground,
// then the error, warning and success colours (16 bits per channel).
void askTrayFor(const QString& foreground) {
    for (const QString& id : runTool("xdotool", {"search", "--name", "^trayer$"}).split('\n', Qt::SkipEmptyParts)) {
        runTool("xprop", {"-id", id, "-f", "_NET_SYSTEM_TRAY_COLORS", "32c", "-set", "_NET_SYSTEM_TRAY_COLORS",
                          foreground + ",65535,0,0,65535,65535,0,0,65535,0"});
    }
}
const QString kRed = QStringLiteral("65535,0,0");
const QString kBlack = QStringLiteral("0,0,0");

// Red and dark pixels of the icon on the screen now.
std::pair<int, int> redAndDarkPixels(const QRect& icon, const QString& name) {
    const QImage shot = screenshot(name);
    int red = 0;
    int dark = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
            if (qGray(p) < 60) ++dark;
        }
    }
    return {red, dark};
}

TEST(TrayE2ETest, TheIconTakesTheForegroundColourTheTrayAsksFor) {
    askTrayFor(kRed);
    TalvoProcess talvo(freshHome());
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    const auto [red, dark] = redAndDarkPixels(*icon, "tray-red.png");
    EXPECT_GT(red, 30);
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(talvo.stop(SIGTERM), 0);
}

// A theme switch while Talvo runs: the tray host asks for another colour, and the icon
// takes it at once, not at the next recording.
TEST(TrayE2ETest, TheIconFollowsTheTraysColoursWhileRunning) {
    askTrayFor(kBlack);
    TalvoProcess talvo(freshHome());
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    EXPECT_GT(redAndDarkPixels(*icon, "tray-before.png").second, 40);

    askTrayFor(kRed);
    std::pair<int, int> pixels;
    EXPECT_TRUE(waitFor([&] {
        pixels = redAndDarkPixels(*icon, "tray-after.png");
        return pixels.first > 30 && pixels.second == 0;
    })) << pixels.first
        << " red, " << pixels.second << " dark";
    EXPECT_EQ(talvo.stop(SIGTERM), 0);
}

TEST(NoTrayE2ETest, SaysSoOverTheFocusedFieldAndDocksWhenATrayTurnsUp) {
    QProcess probe;
    probe.start(QString(TALVO_FOCUS_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted());
    QString out;
    ASSERT_TRUE(waitFor([&] {
        probe.waitForReadyRead(20);
        out += QString::fromUtf8(probe.readAllStandardOutput());
        return out.contains("ready ");
    }));
    const QString probeWindow = out.section("ready ", 1).section('\n', 0, 0).trimmed();
    ASSERT_EQ(runTool("xdotool", {"getwindowfocus"}).trimmed(), probeWindow);

    TalvoProcess talvo(freshHome());
    std::optional<QRect> panel;
    ASSERT_TRUE(waitFor([&] {
        for (const QRect& r : windowFrames(R"(\("talvo" "Talvo"\))")) {
            if (isMessagePanelFrame(r)) panel = r;
        }
        return panel.has_value();
    }));
    ASSERT_TRUE(talvo.waitUntilIdle());
    const QImage shot = screenshot("no-tray-message.png");
    EXPECT_GT(darkPixels(shot, panel->adjusted(20, 8, -20, -8)), 10000);
    EXPECT_EQ(runTool("xdotool", {"getwindowfocus"}).trimmed(), probeWindow);

    const QPoint c = panel->center();
    out.clear();
    runTool("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] {
        probe.waitForReadyRead(20);
        out += QString::fromUtf8(probe.readAllStandardOutput());
        return out.contains("press ");
    })) << "the click did not reach the field under the panel";
    EXPECT_TRUE(out.contains(QString("press %1 %2").arg(c.x()).arg(c.y()))) << out.toStdString();
    EXPECT_EQ(runTool("xdotool", {"getwindowfocus"}).trimmed(), probeWindow);
    EXPECT_FALSE(trayIconFrame());

    // A tray host arrives later: the icon docks by itself.
    QProcess trayer;
    trayer.start("setpriv", {"--pdeathsig", "TERM", "--", "trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "pixel", "--width", "200", "--height", "24", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted());
    std::optional<QRect> icon;
    EXPECT_TRUE(waitFor([&] { return (icon = trayIconFrame()).has_value(); }));
    if (icon) screenshot("late-tray.png");

    EXPECT_EQ(talvo.stop(SIGTERM), 0);
    trayer.terminate();
    trayer.waitForFinished(3000);
    probe.terminate();
    probe.waitForFinished(3000);
}

}  // namespace
