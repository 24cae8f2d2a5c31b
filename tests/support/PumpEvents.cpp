#include "PumpEvents.h"

#include <QCoreApplication>
#include <QProcess>

#include <thread>

namespace talvo::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

ToolRun runPumping(const QString& program, const QStringList& args, std::chrono::milliseconds limit) {
    QProcess p;
    p.start(program, args);
    ToolRun result;
    if (!pumpUntil([&] { return p.state() == QProcess::NotRunning; }, limit)) {
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.out = p.readAllStandardOutput();
    result.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return result;
}

}  // namespace talvo::test
