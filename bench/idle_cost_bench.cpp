// What an idle talvo costs the machine: the real process, launched and then left alone
// with a key stored and the cloud provider configured, watched through /proc for a while
// (30 s unless IDLE_SECONDS says otherwise). Run through bench/dictation.sh.
#include "dictation/BenchSession.h"

#include "TalvoProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

using namespace talvo;

namespace {

QByteArray readProc(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The number after "Name:" in a /proc status-like file, in its own unit.
long long field(const QByteArray& text, const char* name) {
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// utime + stime of the whole process (all threads, living and ended), in seconds.
double cpuSeconds(pid_t pid) {
    const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name may hold spaces; the fields after it are fixed.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return static_cast<double>(f[11].toLongLong() + f[12].toLongLong()) / ticks;  // fields 14 and 15
}

struct ThreadCounts {
    long long voluntary = 0, involuntary = 0, runNs = 0;
    QByteArray name;
};

// Context switches and run time (ns, from schedstat) of each thread alive now.
std::map<QString, ThreadCounts> threadCounts(pid_t pid) {
    std::map<QString, ThreadCounts> counts;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readProc(tasks.filePath(tid) + QStringLiteral("/status"));
        if (status.isEmpty()) continue;
        const QByteArray sched = readProc(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        counts[tid] = {field(status, "voluntary_ctxt_switches"), field(status, "nonvoluntary_ctxt_switches"),
                       sched.split(' ').first().toLongLong(),
                       readProc(tasks.filePath(tid) + QStringLiteral("/comm")).trimmed()};
    }
    return counts;
}

// What the threads did between two readings. Threads that ended in between count up to
// their last reading; a thread that started counts from zero.
struct Window {
    ThreadCounts sum;
    int started = 0, ended = 0;
};

Window between(const std::map<QString, ThreadCounts>& before, const std::map<QString, ThreadCounts>& after) {
    Window w;
    for (const auto& [tid, now] : after) {
        const auto old = before.find(tid);
        const ThreadCounts base = old == before.end() ? ThreadCounts{} : old->second;
        if (old == before.end()) ++w.started;
        w.sum.voluntary += now.voluntary - base.voluntary;
        w.sum.involuntary += now.involuntary - base.involuntary;
        w.sum.runNs += now.runNs - base.runNs;
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::BenchSession::environmentReady()) return 2;
    const int seconds = qEnvironmentVariableIsSet("IDLE_SECONDS") ? qEnvironmentVariableIntValue("IDLE_SECONDS") : 30;

    bench::BenchSession session(QStringLiteral("idle"));
    if (!session.storeKey("sk-bench-key")) {
        std::fprintf(stderr, "could not store the key\n");
        return 1;
    }
    // Nothing is ever sent; the address only has to be local.
    session.writeConfig(QStringLiteral("http://127.0.0.1:9"));
    test::TalvoProcess talvo(session.talvoEnv());
    if (!talvo.waitUntilIdle()) {
        std::fprintf(stderr, "talvo did not start\n");
        return 1;
    }
    // Let the end of the launch (tray registration, first timers) pass.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const pid_t pid = talvo.pid();
    const double cpu0 = cpuSeconds(pid);
    const auto threads0 = threadCounts(pid);
    const auto t0 = std::chrono::steady_clock::now();
    // Read often, so a thread that ends loses at most the last fraction of a second.
    std::map<QString, ThreadCounts> threads1 = threads0;
    std::size_t aliveAtEnd = 0;
    const auto end = t0 + std::chrono::seconds(seconds);
    for (;;) {
        const auto now = threadCounts(pid);
        for (const auto& [tid, counts] : now) threads1[tid] = counts;
        aliveAtEnd = now.size();
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double cpu1 = cpuSeconds(pid);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!talvo.running()) {
        std::fprintf(stderr, "talvo exited while idle\n");
        return 1;
    }
    const QByteArray status = readProc(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray rollup = readProc(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));

    Window w = between(threads0, threads1);
    w.ended = static_cast<int>(threads1.size() - aliveAtEnd);
    QByteArray endedNames;
    for (const auto& [tid, counts] : threads1) {
        if (!QFile::exists(QStringLiteral("/proc/%1/task/").arg(pid) + tid)) endedNames += ' ' + counts.name;
    }
    const long long wakeups = w.sum.voluntary + w.sum.involuntary;
    std::printf("Idle talvo over %.1f s (%zu threads; %d started and %d ended meanwhile):\n", elapsed, aliveAtEnd,
                w.started, w.ended);
    std::printf("  CPU time (utime+stime): %.2f s = %.3f%% of one core (run time from schedstat: %.1f ms)\n",
                cpu1 - cpu0, 100.0 * (cpu1 - cpu0) / elapsed, static_cast<double>(w.sum.runNs) / 1e6);
    std::printf("  wake-ups: %lld (%lld voluntary + %lld involuntary) = %.2f per second\n", wakeups, w.sum.voluntary,
                w.sum.involuntary, static_cast<double>(wakeups) / elapsed);
    if (w.ended > 0) {
        std::printf("  (ended threads:%s; each one's last wake before it ended may be missed)\n",
                    endedNames.constData());
    }
    std::printf("  VmRSS: %lld kB\n", field(status, "VmRSS"));
    std::printf("  PSS:   %lld kB\n", field(rollup, "Pss"));
    return 0;
}
