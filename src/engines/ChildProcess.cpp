#include "engines/ChildProcess.h"

#include "engines/EngineErrors.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

namespace talvo {

namespace {

using Clock = std::chrono::steady_clock;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is there; false at end of file or on an error other than EINTR/EAGAIN.
bool readSome(int fd, QByteArray* into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (into != nullptr) into->append(buffer, static_cast<qsizetype>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;
    }
}

bool hasExited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so its process group cannot be reused yet.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The process groups being run, for stopAllProcesses(). Never destroyed: a worker may
// still finish a run while the program's statics go.
struct RunningGroups {
    std::mutex mutex;
    std::set<pid_t> groups;
    bool stopped = false;
};

RunningGroups& running() {
    static auto* groups = new RunningGroups;
    return *groups;
}

int msUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

void stopAllProcesses() {
    RunningGroups& r = running();
    std::lock_guard lock(r.mutex);
    r.stopped = true;
    // Each leader is at worst a zombie not yet reaped (it leaves the set before its
    // reaping), so these groups are still the ones we started.
    for (const pid_t group : r.groups) ::kill(-group, SIGKILL);
}

void allowProcesses() {
    RunningGroups& r = running();
    std::lock_guard lock(r.mutex);
    r.stopped = false;
}

std::variant<ProcessOutput, Error> runProcess(const QString& program, const QStringList& arguments,
                                              const ProcessLimits& limits) {
    {
        RunningGroups& r = running();
        std::lock_guard lock(r.mutex);
        if (r.stopped) return posixError(ECANCELED);
    }
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return posixError(errno);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        closeFd(out[0]);
        closeFd(out[1]);
        return posixError(e);
    }

    std::vector<QByteArray> storage;
    storage.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Nothing of ours beyond the three standard streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts in its own program's folder, never in whatever folder Talvo was
    // started from: whisper-cli's ggml loads CPU backends from its working directory too,
    // and a library planted there must not be picked up.
    const QByteArray folder = QFile::encodeName(QFileInfo(program).absolutePath());
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, storage.front().constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(out[1]);
    closeFd(err[1]);
    if (spawned != 0) {
        closeFd(out[0]);
        closeFd(err[0]);
        return posixError(spawned);
    }

    bool killed = false;
    {
        RunningGroups& r = running();
        std::lock_guard lock(r.mutex);
        r.groups.insert(pid);
        // stopAllProcesses() came between the check above and the start.
        if (r.stopped) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
    }

    int outFd = out[0];
    int errFd = err[0];
    int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // readable once the child exits

    const auto started = Clock::now();
    const Clock::time_point watchdog = started + limits.timeout;
    Clock::time_point killAt{};
    bool terminated = killed;
    bool exited = false;
    ProcessOutput result;

    for (;;) {
        auto now = Clock::now();
        if (!exited) exited = hasExited(pid);
        if (!exited && !terminated && now >= watchdog) {
            if (limits.onTimeout) limits.onTimeout();
            ::kill(-pid, SIGTERM);
            terminated = true;
            killAt = now + limits.killGrace;
        }
        if (terminated && !killed && now >= killAt) {
            // The leader is at worst a zombie we have not reaped, so the group is still ours.
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        // Done once the output is complete and the program has gone. Something it left
        // behind that keeps the pipe open is not waited for past the watchdog.
        if (exited && (outFd < 0 || now >= watchdog)) break;

        pollfd fds[3];
        nfds_t count = 0;
        int outSlot = -1, errSlot = -1, exitSlot = -1;
        if (outFd >= 0) {
            outSlot = static_cast<int>(count);
            fds[count++] = pollfd{outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            errSlot = static_cast<int>(count);
            fds[count++] = pollfd{errFd, POLLIN, 0};
        }
        if (exitFd >= 0 && !exited) {
            exitSlot = static_cast<int>(count);
            fds[count++] = pollfd{exitFd, POLLIN, 0};
        }

        Clock::time_point next = terminated ? killAt : watchdog;
        if (killed) next = now + std::chrono::milliseconds(50);
        int wait = msUntil(next, now);
        // Without a pidfd the exit is only seen by asking.
        if ((exitFd < 0 || killed) && wait > 50) wait = 50;
        if (exited) wait = msUntil(watchdog, now);

        const int ready = ::poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            ::kill(-pid, SIGKILL);  // cannot watch it any longer: don't leave it running
            break;
        }
        if (outSlot >= 0 && fds[outSlot].revents != 0 && !readSome(outFd, &result.standardOutput)) closeFd(outFd);
        if (limits.maxOutputBytes > 0 && result.standardOutput.size() > limits.maxOutputBytes) {
            // Nothing more is read or kept: the program goes at once, its output is useless.
            result.outputTooLarge = true;
            result.standardOutput.truncate(limits.maxOutputBytes);
            closeFd(outFd);
            if (!killed) {
                ::kill(-pid, SIGKILL);
                terminated = true;
                killed = true;
            }
        }
        if (errSlot >= 0 && fds[errSlot].revents != 0 && !readSome(errFd, nullptr)) closeFd(errFd);
        if (exitSlot >= 0 && fds[exitSlot].revents != 0) exited = true;
    }

    {
        RunningGroups& r = running();
        std::lock_guard lock(r.mutex);
        r.groups.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    closeFd(outFd);
    closeFd(errFd);
    closeFd(exitFd);
    result.status = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}

}  // namespace talvo
