// The real talvo on a headless sway: the right Super key, pressed on a virtual keyboard
// of sway's seat while no X11 window has the focus, starts and stops a recording through
// the binding Talvo made over sway's IPC.
#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRightMeta = 126;  // evdev

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int tapRightSuper() {
    return run(qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/tests/wl-key"),
               {QStringLiteral("%1:down").arg(kRightMeta), QStringLiteral("%1:up").arg(kRightMeta)});
}

// Whether some program records from the sound server now.
bool recording() {
    QByteArray out;
    return run(QStringLiteral("pactl"),
               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &out) == 0 &&
           !out.trimmed().isEmpty();
}

TEST(WaylandHotkeyE2ETest, RightSuperStartsAndStopsARecordingOnSway) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "needs run-with.sh sway";
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    const QString log = tmp + QStringLiteral("/data/Talvo/app.log");
    TalvoProcess talvo(
        {QStringLiteral("XDG_DATA_HOME=") + tmp + QStringLiteral("/data"), QStringLiteral("QT_QPA_PLATFORM=xcb")});
    ASSERT_TRUE(waitFor([&] { return readFile(log).contains("gebonden in sway"); }, 15s))
        << readFile(log).toStdString();
    ASSERT_FALSE(recording());

    ASSERT_EQ(tapRightSuper(), 0);
    ASSERT_TRUE(waitFor([] { return recording(); })) << readFile(log).toStdString();
    ASSERT_EQ(tapRightSuper(), 0);
    EXPECT_TRUE(waitFor([] { return !recording(); })) << readFile(log).toStdString();
    EXPECT_EQ(talvo.stop(SIGTERM), 0);
}

}  // namespace
