#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace talvo::test {

// Helper programs (pactl, pacat) for threaded tests, started with posix_spawn rather than
// QProcess. QProcess starts its child with clone(CLONE_VM | CLONE_VFORK), and the child's
// libc calls pass through ThreadSanitizer's interceptors on the parent thread's state:
// afterwards TSan no longer records that thread's mutex operations, and every hand-off
// under a mutex to or from it shows as a race (a real race would go unseen as well).
struct ProgramResult {
    bool finished = false;  // false: it did not end in time and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program (looked up in PATH) to its end, with what it printed.
ProgramResult runProgram(const QString& program, const QStringList& args, double timeoutSeconds = 10.0);

// A program running beside the test, its output the test's; killed if not waited for.
class SpawnedProgram {
public:
    SpawnedProgram(const QString& program, const QStringList& args);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Its exit code once it ended within the time; -1 if it did not (it is killed then).
    int wait(double timeoutSeconds = 10.0);

private:
    pid_t pid_ = -1;
};

}  // namespace talvo::test
