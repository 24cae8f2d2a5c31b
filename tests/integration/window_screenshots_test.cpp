// Screenshots of the Settings, About and model offer windows, of the tray menu, of the
// recording panel at each place and state and of the message panel on a real X server, in both languages at the scale
// of QT_SCALE_FACTOR, kept under the build folder's artifacts/ for a look by eye, and checked for text that does not
// fit.
#include "AppHarness.h"
#include "FakePlatform.h"
#include "TestEnv.h"
#include "TextFit.h"

#include "base/Language.h"
#include "config/Config.h"
#include "ui/AboutWindow.h"
#include "ui/FixedWindow.h"
#include "ui/HistoryWindow.h"
#include "ui/ModelOfferWindow.h"
#include "ui/RecordingHUD.h"
#include "ui/SettingsDialog.h"
#include "ui/TrayMenu.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// What the X server shows where the window is, in the screen's own pixels.
QImage screenshot(QWidget& window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The server has painted once the window's own pixels arrive: grab until the picture
    // holds still.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect at = window.frameGeometry();
    QImage last;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(20);
        QImage image = screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
        if (!last.isNull() && image == last) return image;
        last = std::move(image);
    }
    return last;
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
        setInterfaceLanguage(QString::fromLatin1(GetParam()));
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }

    // Shoots the shown window, checks its texts fit and keeps the picture as
    // NAME-LANGUAGE@SCALEx.png.
    void keep(QWidget& window, const QString& name) const {
        SCOPED_TRACE(name.toStdString());
        const QImage image = screenshot(window);
        ASSERT_FALSE(image.isNull());
        const qreal scale = window.devicePixelRatioF();
        EXPECT_EQ(image.size(), (QSizeF(window.frameGeometry().size()) * scale).toSize());
        // Labels, controls and the icon make many colours; a blank or black grab has few.
        EXPECT_GT(distinctColours(image), 20);
        EXPECT_EQ(cutOffTexts(window), std::vector<std::string>{});
        const QString path = artifactsDir() + QLatin1Char('/') + name + QLatin1Char('-') + interfaceLanguage() +
                             QLatin1Char('@') + QString::number(std::lround(scale)) + QStringLiteral("x.png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    FakeUrlOpener opener;
};

TEST_P(WindowScreenshotsTest, Settings) {
    SettingsDialog dialog(opener, [](const QString&, const std::function<void(std::optional<QString>)>& answer) {
        answer(QStringLiteral("sk-screenshot-key"));
    });
    Config cfg = Config::fromBytes(Config::templateText());
    cfg.vocabulary = QStringLiteral("Talvo, Kubernetes, Van der Berg");
    cfg.appLanguage = interfaceLanguage();
    dialog.present(cfg);
    keep(dialog, QStringLiteral("settings"));
}

TEST_P(WindowScreenshotsTest, About) {
    AboutWindow window(opener);
    presentWindow(window);
    keep(window, QStringLiteral("about"));
}

TEST_P(WindowScreenshotsTest, ModelOffer) {
    const std::pair<const char*, std::function<void(ModelOfferWindow&)>> states[] = {
        {"offered", [](ModelOfferWindow&) {}},
        {"downloading",
         [](ModelOfferWindow& window) {
             window.showDownloading();
             window.showProgress(0.42, 682'000'000, 1'624'000'000);
         }},
        {"failed",
         [](ModelOfferWindow& window) {
             window.showDownloading();
             window.showFailed(QStringLiteral("Download gaf status 404."));
         }},
    };
    for (const auto& [state, reach] : states) {
        ModelOfferWindow window;
        reach(window);
        presentWindow(window);
        keep(window, QStringLiteral("model-offer-") + QString::fromLatin1(state));
    }
}

// The menu as a fresh start shows it, opened where a tray would open it; the texts of its
// submenus are checked too.
TEST_P(WindowScreenshotsTest, TrayMenu) {
    AppHarness h;
    h.writeConfig(QByteArrayLiteral(R"({"app_language": ")") + GetParam() + QByteArrayLiteral(R"("})"));
    h.launch(enginesThatNeverFinish());
    QMenu* menu = h.app->trayMenu()->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().last()->text(), GetParam() == std::string("en") ? "Quit Talvo" : "Stop Talvo");
    menu->popup(QPoint(40, 40));
    EXPECT_EQ(cutOffMenuTexts(*menu), std::vector<std::string>{});
    keep(*menu, QStringLiteral("tray-menu"));
    menu->hide();
}

// The History window with a dictation that worked and one that failed, the newer selected.
TEST_P(WindowScreenshotsTest, History) {
    AppHarness h;
    h.writeConfig(QByteArrayLiteral(R"({"engine": "local", "app_language": ")") + GetParam() +
                  QByteArrayLiteral(R"("})"));
    std::vector<TextResult> answers{QStringLiteral("Stuur de offerte vandaag nog naar Van der Berg."),
                                    Error::talvo(7, QStringLiteral("whisper-cli stopte onverwacht"))};
    TranscriptionEngines engines = enginesThatNeverFinish();
    engines.local = [&answers](const QString&, const Config&) {
        TextResult answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    engines.background = [](std::function<void()> work) { work(); };
    h.launch(engines);
    for (int i = 0; i < 2; ++i) {
        h.app->dictation().toggle();
        h.platform.audioInput.feed(2.0, 0.5f);
        h.platform.mainQueue.runPending();
        h.app->dictation().toggle();
        h.platform.mainQueue.runPending();
    }
    ASSERT_EQ(h.app->history().entries().size(), 2u);
    h.app->openHistory();
    HistoryWindow* window = h.app->historyWindow();
    ASSERT_NE(window, nullptr);
    window->list()->setCurrentRow(0);
    keep(*window, QStringLiteral("history"));
}

// The message panel draws its text itself: it fits when the text, wrapped at the panel's
// text width, is no higher than the panel's text box.
TEST_P(WindowScreenshotsTest, NoSignalMessage) {
    AppHarness h;
    h.writeConfig(QByteArrayLiteral(R"({"app_language": ")") + GetParam() + QByteArrayLiteral(R"("})"));
    h.launch(enginesThatNeverFinish());
    Dictation& dictation = h.app->dictation();
    dictation.toggle();
    ASSERT_TRUE(dictation.isRecording());
    h.platform.audioInput.feed(1.0, 0.0f);
    h.platform.mainQueue.runPending();
    dictation.toggle();
    QWidget* panel = h.app->messages().panel();
    ASSERT_TRUE(panel && panel->isVisible());

    const QString text = h.app->messages().text();
    ASSERT_TRUE(text.contains(GetParam() == std::string("en") ? "microphone signal" : "microfoonsignaal"))
        << text.toStdString();
    QFont font = QApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
        line.setLineWidth(panel->width() - 36);
        height += line.height();
    }
    layout.endLayout();
    EXPECT_GE(lines, 2);
    EXPECT_LE(height, panel->height() - 24) << lines << " lines";
    keep(*panel, QStringLiteral("message-no-signal"));
}

// The recording panel as the application shows it: recording, then transcribing, at the
// bottom and the top of the screen, and never when hidden. Each state is kept on its own
// and on the whole screen, to see where it sits.
TEST_P(WindowScreenshotsTest, RecordingPanel) {
    for (const char* position : {"bottom", "top", "hidden"}) {
        SCOPED_TRACE(position);
        AppHarness h;
        h.writeConfig(QByteArrayLiteral(R"({"engine": "local", "app_language": ")") + GetParam() +
                      QByteArrayLiteral(R"(", "panel_position": ")") + position + QByteArrayLiteral(R"("})"));
        h.launch(enginesThatNeverFinish());
        Dictation& dictation = h.app->dictation();
        RecordingHUD& hud = h.app->recordingHud();
        const bool hidden = position == std::string("hidden");
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const auto check = [&](const char* state) {
            if (hidden) {
                EXPECT_TRUE(!hud.panel() || !hud.panel()->isVisible());
                return;
            }
            QWidget* panel = hud.panel();
            ASSERT_TRUE(panel && panel->isVisible());
            const QRect frame = panel->frameGeometry();
            EXPECT_EQ(frame.center().x(), free.center().x());
            if (position == std::string("top")) {
                EXPECT_EQ(frame.top() - free.top(), RecordingHUD::kEdgeGap);
            } else {
                EXPECT_EQ(free.bottom() - frame.bottom(), RecordingHUD::kEdgeGap);
            }
            const QString name =
                QStringLiteral("recording-panel-%1-%2").arg(QString::fromLatin1(position), QString::fromLatin1(state));
            keep(*panel, name);
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            EXPECT_TRUE(screen.save(
                artifactsDir() + QLatin1Char('/') + name + QStringLiteral("-screen-") + interfaceLanguage() +
                QLatin1Char('@') + QString::number(std::lround(panel->devicePixelRatioF())) + QStringLiteral("x.png")));
        };

        dictation.toggle();
        ASSERT_TRUE(dictation.isRecording());
        for (int i = 0; i < 30; ++i) {
            h.platform.audioInput.feed(0.05, static_cast<float>(i % 7) / 10.0f + 0.1f);
            h.platform.mainQueue.runPending();
        }
        check("recording");
        if (!hidden) {
            EXPECT_EQ(hud.hint()->text(), GetParam() == std::string("en") ? "Esc = cancel" : "Esc = annuleren");
        }
        dictation.toggle();
        ASSERT_EQ(dictation.state(), DictationState::Transcribing);
        check("transcribing");
        if (!hidden) {
            EXPECT_EQ(hud.transcribingLabel()->text(),
                      GetParam() == std::string("en") ? "Transcribing…" : "Transcriberen…");
            EXPECT_FALSE(hud.hint()->isVisible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowScreenshotsTest, ::testing::Values("nl", "en"));

}  // namespace
