#pragma once

#include <QString>

#include <sys/types.h>
#include <memory>

class QProcess;

namespace talvo::bench {

// strace attached to a running process, following every thread and child it has or starts,
// logging its opens and renames; counts those that name one file. The process itself is
// not changed: what it opens is seen in the kernel's system calls.
class FileOpenTrace {
public:
    struct Counts {
        int opens = 0;   // open/openat/openat2/creat of the file
        int writes = 0;  // of them for writing, plus renames onto the file (an atomic save)
        Counts operator-(const Counts& o) const { return {opens - o.opens, writes - o.writes}; }
    };

    FileOpenTrace(pid_t pid, const QString& logFile);
    ~FileOpenTrace();  // detaches
    FileOpenTrace(const FileOpenTrace&) = delete;
    FileOpenTrace& operator=(const FileOpenTrace&) = delete;

    // Waits until strace traces every thread the process has; false if it never does.
    bool waitUntilAttached();
    // What the log holds so far for paths whose last component is fileName. Every call of a
    // thread that has gone back to waiting is in it (a traced call blocks until logged).
    Counts counts(const QString& fileName) const;

private:
    pid_t pid_;
    QString log_;
    std::unique_ptr<QProcess> strace_;
};

}  // namespace talvo::bench
