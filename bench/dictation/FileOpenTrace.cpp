#include "dictation/FileOpenTrace.h"

#include "TalvoProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace talvo::bench {

namespace {

// The quoted strings of one strace line, unescaped only as far as paths of ours need.
QStringList quoted(const QString& line) {
    static const QRegularExpression string(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList found;
    for (auto it = string.globalMatch(line); it.hasNext();) found << it.next().captured(1);
    return found;
}

bool names(const QString& path, const QString& fileName) {
    return path == fileName || path.endsWith(QLatin1Char('/') + fileName);
}

}  // namespace

FileOpenTrace::FileOpenTrace(pid_t pid, const QString& logFile)
    : pid_(pid), log_(logFile), strace_(std::make_unique<QProcess>()) {
    QFile::remove(log_);
    strace_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f follows the threads and children; -qq and signal=none keep only the calls.
    strace_->start(QStringLiteral("strace"),
                   {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("signal=none"),
                    QStringLiteral("-e"), QStringLiteral("trace=open,openat,openat2,creat,rename,renameat,renameat2"),
                    QStringLiteral("-o"), log_, QStringLiteral("-p"), QString::number(pid_)});
}

FileOpenTrace::~FileOpenTrace() {
    if (strace_->state() == QProcess::NotRunning) return;
    strace_->terminate();  // strace detaches on TERM and leaves the process running
    if (!strace_->waitForFinished(10000)) {
        strace_->kill();
        strace_->waitForFinished();
    }
}

bool FileOpenTrace::waitUntilAttached() {
    if (!strace_->waitForStarted()) return false;
    const QByteArray tracer = "TracerPid:\t" + QByteArray::number(strace_->processId()) + '\n';
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid_));
    return test::waitFor([&] {
        if (strace_->state() != QProcess::Running) return false;
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty()) return false;
        for (const QString& tid : threads) {
            QFile status(tasks.filePath(tid) + QStringLiteral("/status"));
            if (!status.open(QIODevice::ReadOnly) || !status.readAll().contains(tracer)) return false;
        }
        return true;
    });
}

FileOpenTrace::Counts FileOpenTrace::counts(const QString& fileName) const {
    // "TID call(args" with the path as the first string of an open and the second of a
    // rename; a call another thread interrupted ends in "<unfinished ...>" but has its
    // arguments, and its "<... resumed>" line has none.
    static const QRegularExpression call(
        QStringLiteral(R"(^\d+\s+(open|openat|openat2|creat|rename|renameat|renameat2)\()"));
    static const QRegularExpression forWriting(QStringLiteral(R"(\bO_(WRONLY|RDWR)\b)"));
    Counts c;
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return c;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const auto m = call.match(line);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1);
        const QStringList paths = quoted(line);
        if (name.startsWith(QLatin1String("rename"))) {
            if (paths.size() >= 2 && names(paths[1], fileName)) ++c.writes;
        } else if (!paths.isEmpty() && names(paths[0], fileName)) {
            ++c.opens;
            if (name == QLatin1String("creat") || line.contains(forWriting)) ++c.writes;
        }
    }
    return c;
}

}  // namespace talvo::bench
