#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <variant>

namespace talvo {

struct ProcessLimits {
    // How long the program may run before the watchdog stops it.
    std::chrono::milliseconds timeout{std::chrono::seconds(180)};
    // How long a program that ignores the request to stop gets before it is killed.
    std::chrono::milliseconds killGrace{std::chrono::seconds(3)};
    // Runs once when the watchdog stops a program that is still running.
    std::function<void()> onTimeout;
    // Standard output beyond this many bytes ends the run: the program is killed and the
    // output marked as too large (0: no limit).
    qsizetype maxOutputBytes = 0;
};

struct ProcessOutput {
    // The exit status, or the number of the signal that ended the program.
    int status = 0;
    QByteArray standardOutput;
    // The program wrote more than the limit: it was killed and the output cut at the limit.
    bool outputTooLarge = false;
};

// Runs `program` with `arguments` (no shell; environment inherited, started in the program's own folder),
// collects its standard output to the end while discarding standard error as it comes,
// and waits for it to exit. The program runs in a process group of its own so that the
// watchdog's signals reach whatever it started. Blocks the calling thread. A program that
// cannot be started gives the system's error (domain "POSIX", code errno).
std::variant<ProcessOutput, Error> runProcess(const QString& program, const QStringList& arguments,
                                              const ProcessLimits& limits);

// For an application that is ending: kills every program runProcess is running on any
// thread (their runs end at once, with the kill's signal) and makes later runs fail
// with ECANCELED, so no worker is left waiting on a child.
void stopAllProcesses();
// Lets runs start again after stopAllProcesses(), once the workers it ended are done
// (another application in the same process, as in tests).
void allowProcesses();

}  // namespace talvo
