// KWin's data-control clipboard and fake-input Ctrl+V on a real virtual KWin, pasting into
// a Qt field on Qt's Wayland platform; fake input only with the desktop entry's line.
#include "PumpEvents.h"
#include "TestEnv.h"

#include "platform/linux/KwinFakeInput.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandDataControlPasteboard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr int kTimeoutMs = 5000;

QString tool(const char* name) { return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/" + name; }

int run(const QString& program, const QStringList& args) { return test::runPumping(program, args).status; }

// KWin finds a program's desktop entry by the absolute path in Exec=.
void allowFakeInput(bool allow) {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(folder);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=Talvo test\nExec=" + QFile::encodeName(self) + "\n";
    if (allow) entry += "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    test::writeFile(folder + QStringLiteral("/talvo-kwin-test.desktop"), entry);
    ASSERT_EQ(run(qEnvironmentVariable("TALVO_TEST_KBUILDSYCOCA"), {}), 0);
}

TEST(KwinPasteTest, FakeInputNeedsTheDesktopEntryLineAndThenPastesIntoAWaylandField) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    allowFakeInput(false);
    EXPECT_EQ(KwinFakeInput::create(WaylandClient::connect(kTimeoutMs)), nullptr);

    allowFakeInput(true);
    // KWin 6 takes in rebuilt desktop entries in its own time: ask again until it does.
    decltype(KwinFakeInput::create(nullptr)) synthesizer;
    pumpUntil(
        [&] {
            synthesizer = KwinFakeInput::create(WaylandClient::connect(kTimeoutMs));
            if (!synthesizer) std::this_thread::sleep_for(50ms);
            return synthesizer != nullptr;
        },
        20s);
    ASSERT_NE(synthesizer, nullptr);
    ASSERT_TRUE(synthesizer->canSynthesize());
    auto pasteboard = WaylandDataControlPasteboard::create(WaylandClient::connect(kTimeoutMs));
    ASSERT_NE(pasteboard, nullptr) << "KWin offers data-control";

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sink.log"));
    QProcess sink;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    sink.setProcessEnvironment(env);
    sink.start(tool("paste_sink"), {log});
    const auto lines = [&] { return QString::fromUtf8(test::readFile(log)).split(QLatin1Char('\n')); };
    ASSERT_TRUE(pumpUntil([&] { return lines().contains(QStringLiteral("focus")); }));

    const QString text = QStringLiteral("KWin één ✓");
    pasteboard->setString(text);
    synthesizer->pasteShortcut(PasteChord::CtrlV);
    EXPECT_TRUE(pumpUntil([&] { return lines().contains(QStringLiteral("text ") + text); }))
        << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines().contains(QStringLiteral("key V ctrl 55"))) << lines().join(QLatin1Char('\n')).toStdString();

    sink.kill();
    sink.waitForFinished();
}

}  // namespace
