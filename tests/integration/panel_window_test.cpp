// The floating panels on a real X server with a compositor: shown over a focused text
// field they leave the focus where it is and let clicks through to the field.
#include "ManualMainQueue.h"

#include "ui/MessageHUD.h"
#include "ui/RecordingHUD.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <functional>

using namespace talvo;

namespace {

bool spinUntil(const std::function<bool()>& cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void spin(int ms) {
    spinUntil([] { return false; }, ms);
}

// Runs a command while our own event loop keeps going, so the X server gets answers.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    spinUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString artifacts() {
    const QString dir = qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/artifacts";
    QDir().mkpath(dir);
    return dir;
}

class ClickCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            ++presses;
            last = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        }
        return false;
    }
    int presses = 0;
    QPoint last;
};

class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window.setGeometry(screen);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        field->setMinimumHeight(screen.height() - 40);
        layout->addWidget(field);
        field->installEventFilter(&clicks);
        window.show();
        window.activateWindow();
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return field->hasFocus() && focusedWindow() == window.winId(); }));
    }

    // The X server's input focus, as another client sees it.
    static WId focusedWindow() { return run("xdotool", {"getwindowfocus"}).toULongLong(); }

    void expectFocusStaysAndClickGoesThrough(QWidget* panel, const QString& shot) {
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }));
        spin(300);
        run("import", {"-window", "root", artifacts() + "/" + shot});
        EXPECT_EQ(focusedWindow(), window.winId());
        EXPECT_TRUE(field->hasFocus());
        EXPECT_FALSE(panel->isActiveWindow());
        EXPECT_EQ(QApplication::activeWindow(), &window);

        const QPoint target = panel->geometry().center() + QPoint(40, 0);
        const int before = clicks.presses;
        run("xdotool", {"mousemove", QString::number(target.x()), QString::number(target.y()), "click", "1"});
        ASSERT_TRUE(spinUntil([&] { return clicks.presses > before; })) << "the click stayed in the panel";
        EXPECT_EQ(clicks.last, target);
        EXPECT_EQ(focusedWindow(), window.winId());
        // The bypassed window manager keeps it on every workspace and above the rest.
        EXPECT_TRUE(run("xwininfo", {"-id", QString::number(panel->winId())}).contains("Override Redirect State: yes"));
    }

    QWidget window;
    QLineEdit* field = nullptr;
    ClickCounter clicks;
};

TEST_F(PanelWindowTest, RecordingHUD) {
    RecordingHUD hud;
    hud.show();
    for (int i = 0; i < 30; ++i) hud.push(static_cast<float>(i % 10) / 10.0f);
    expectFocusStaysAndClickGoesThrough(hud.panel(), "recording-hud.png");
    // The transcribing state at the top takes no focus and no clicks either.
    hud.showTranscribing(RecordingHUD::Position::Top);
    expectFocusStaysAndClickGoesThrough(hud.panel(), "recording-hud-top-transcribing.png");
    hud.hide();
    EXPECT_TRUE(spinUntil([&] { return !hud.panel()->isVisible(); }));
}

TEST_F(PanelWindowTest, MessageHUD) {
    test::ManualMainQueue clock;
    MessageHUD hud(clock);
    hud.show("Geen spraak herkend — probeer het opnieuw, iets dichter bij de microfoon.", 6.0);
    expectFocusStaysAndClickGoesThrough(hud.panel(), "message-hud.png");
    clock.advance(6.0);
    EXPECT_TRUE(spinUntil([&] { return !hud.panel()->isVisible(); }));
}

}  // namespace
