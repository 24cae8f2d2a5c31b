#include "TalvoProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <csignal>
#include <thread>
#include <vector>

extern char** environ;

namespace talvo::test {

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<QRect> windowFrames(const QString& pattern) {
    std::vector<QRect> found;
    const QRegularExpression frame(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    const QRegularExpression wanted(pattern);
    for (const QString& line : runTool(QStringLiteral("xwininfo"), {"-root", "-tree"}).split('\n')) {
        if (!line.contains(wanted)) continue;
        const auto m = frame.match(line);
        if (m.hasMatch()) {
            found.emplace_back(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                               m.captured(2).toInt());
        }
    }
    return found;
}

std::optional<QRect> trayIconFrame() {
    const std::vector<QRect> panels = windowFrames(QStringLiteral(R"("panel": \("panel" "trayer"\))"));
    for (const QRect& r : windowFrames(QStringLiteral(R"("Talvo": \("talvo" "Talvo"\))"))) {
        if (r.width() > 64 || r.height() > 64) continue;
        for (const QRect& panel : panels) {
            if (panel.contains(r)) return r;
        }
    }
    return std::nullopt;
}

std::optional<QRect> menuFrame() {
    for (const QRect& r : windowFrames(QStringLiteral(R"(\("talvo" "Talvo"\))"))) {
        if (r.width() >= 150 && r.height() >= 200) return r;
    }
    return std::nullopt;
}

QString TalvoProcess::binaryPath() {
    // An installed talvo can stand in for this build's (the package check uses /usr/bin/talvo).
    if (const QString installed = qEnvironmentVariable("TALVO_TEST_TALVO"); !installed.isEmpty()) return installed;
    return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/bin/talvo");
}

TalvoProcess::TalvoProcess(QStringList extraEnv) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv) {
        const auto eq = kv.indexOf(QLatin1Char('='));
        if (eq < 0) {
            env.remove(kv);
        } else {
            env.insert(kv.left(eq), kv.mid(eq + 1));
        }
    }
    std::vector<QByteArray> envBytes;
    for (const QString& kv : env.toStringList()) envBytes.push_back(kv.toLocal8Bit());
    std::vector<char*> envp;
    for (auto& b : envBytes) envp.push_back(b.data());
    envp.push_back(nullptr);

    QByteArray path = QFile::encodeName(binaryPath());
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
}

TalvoProcess::~TalvoProcess() {
    if (pid_ > 0 && running()) stop(SIGKILL);
}

bool TalvoProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return true;
}

bool TalvoProcess::waitUntilIdle(std::chrono::milliseconds timeout) {
    // Idle: the main thread sleeps in poll several times in a row.
    int quiet = 0;
    const QString wchan = QStringLiteral("/proc/%1/wchan").arg(pid_);
    return waitFor(
        [&] {
            if (!running()) return false;
            QFile f(wchan);
            const bool polling = f.open(QIODevice::ReadOnly) && f.readAll().contains("poll");
            quiet = polling ? quiet + 1 : 0;
            return quiet >= 5;
        },
        timeout);
}

int TalvoProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return INT_MIN;
    if (running()) ::kill(pid_, signal);
    if (!waitFor([&] { return !running(); }, timeout)) return INT_MIN;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
    return INT_MIN;
}

}  // namespace talvo::test
