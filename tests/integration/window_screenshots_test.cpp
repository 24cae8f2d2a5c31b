// Screenshots of the Settings, About and model offer windows on a real X server, in both languages,
// kept under the build folder's artifacts/ for a look by eye.
#include "FakePlatform.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "engines/ModelDownloader.h"
#include "ui/ModelOfferWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

QString artifactsDir() {
    QString base = qEnvironmentVariable("TALVO_TEST_BINARY_DIR");
    if (base.isEmpty()) base = QDir::tempPath();
    const QString dir = base + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

// What the X server shows where the window is.
QImage screenshot(QWidget& window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);  // let the server finish painting
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect at = window.frameGeometry();
    return screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

class WindowScreenshotsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        useFreshDataFolder();
        writeFile(Paths::fromEnvironment().config, Config::templateText());
        test::editConfig(Paths::fromEnvironment().config,
                         {{QStringLiteral("vocabulary"), QStringLiteral("Talvo, Kubernetes, Van der Berg")}});
        Keychain(systemSecretStore()).set(QStringLiteral("sk-screenshot-key"), QStringLiteral("openai_api_key"));
        d = std::make_unique<AppDelegate>(platform.services());
        d->settings.load();
        setInterfaceLanguage(QString::fromLatin1(GetParam()));
    }
    void TearDown() override {
        Keychain(systemSecretStore()).set(QString(), QStringLiteral("openai_api_key"));
        setInterfaceLanguage(QStringLiteral("nl"));
    }
    void keep(const QImage& image, const QString& name) const {
        ASSERT_EQ(image.isNull(), false);
        // Labels, controls and the icon make many colours; a blank or black grab has few.
        EXPECT_GT(distinctColours(image), 20) << name.toStdString();
        const QString path =
            artifactsDir() + QLatin1Char('/') + name + QLatin1Char('-') + interfaceLanguage() + QStringLiteral(".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    FakePlatform platform;
    std::unique_ptr<AppDelegate> d;
};

TEST_P(WindowScreenshotsTest, Settings) {
    d->openSettings();
    const QImage image = screenshot(*d->settingsWindow);
    EXPECT_EQ(image.size(), QSize(480, 506));
    keep(image, QStringLiteral("settings"));
}

TEST_P(WindowScreenshotsTest, About) {
    d->openAbout();
    const QImage image = screenshot(*d->aboutWindow);
    EXPECT_EQ(image.size(), QSize(460, 470));
    keep(image, QStringLiteral("about"));
}

TEST_P(WindowScreenshotsTest, ModelOffer) {
    // The offer talks to the delegate's downloader; it never starts here.
    d->offerModelDownload([](bool) {});
    ASSERT_TRUE(d->modelWindow);
    const QImage image = screenshot(*d->modelWindow);
    EXPECT_EQ(image.size(), QSize(460, 250));
    keep(image, QStringLiteral("model-offer"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowScreenshotsTest, ::testing::Values("nl", "en"));

}  // namespace
