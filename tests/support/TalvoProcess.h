#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace talvo::test {

// The real talvo binary of this build (or the one TALVO_TEST_TALVO names), started as a child with the test's
// environment (plus any overrides), for end-to-end tests.
class TalvoProcess {
public:
    explicit TalvoProcess(QStringList extraEnv = {});
    ~TalvoProcess();
    TalvoProcess(const TalvoProcess&) = delete;
    TalvoProcess& operator=(const TalvoProcess&) = delete;

    static QString binaryPath();

    pid_t pid() const { return pid_; }
    bool running();
    // Waits until the main thread sits idle in its event loop.
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends the signal and waits for the exit; returns the exit status, or -signal, or
    // INT_MIN on time-out.
    int stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// Runs a command (an X tool, say) for 10 s at most and returns what it printed.
QString runTool(const QString& program, const QStringList& args);
// The absolute frames of the windows whose line in `xwininfo -root -tree` matches.
std::vector<QRect> windowFrames(const QString& pattern);
// Whether a frame of ours is the message panel: 460 to 640 wide, and as high as its text
// needs, at least two lines of its font (64 with the usual fonts), far lower than any
// window of that width.
inline bool isMessagePanelFrame(const QRect& frame) {
    return frame.width() >= 460 && frame.width() <= 640 && frame.height() >= 64 && frame.height() < 160;
}

// The tray icon: an icon-sized window of ours inside the tray host's panel (before it
// docks, the same window sits unmapped at the origin).
std::optional<QRect> trayIconFrame();
// A popup menu of ours: tall and wide, mapped on screen.
std::optional<QRect> menuFrame();

// Polls cond every 20 ms until it holds or the timeout passes.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace talvo::test
