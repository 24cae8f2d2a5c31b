#include "base/AppLog.h"

#include <QStringList>

#include "base/AppInfo.h"
#include "base/SerialQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

namespace talvo {

const LogFormatter kLogFormatter{};

QString LogFormatter::string(std::chrono::system_clock::time_point when) const {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(text, static_cast<qsizetype>(n));
}

SerialQueue& logQueue() {
    // Never torn down: lines logged while the process ends must still find the queue.
    static SerialQueue* queue = new SerialQueue(std::string(kBundleIdentifier) + ".log");
    return *queue;
}

namespace {

void writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void appendLine(const QByteArray& path, const QByteArray& line) {
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && info.st_size > kLogMaxBytes) {
        ::unlink(path.constData());
    }
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
    }
    writeAll(fd, line);
    ::close(fd);
}

// The log file's path in the encoding of the file system; empty: not opened.
struct LogFile {
    std::mutex mutex;
    QByteArray path;
};

LogFile& logFile() {
    // Never torn down, like the queue.
    static LogFile* file = new LogFile;
    return *file;
}

// The secrets no log line may show.
struct Secrets {
    std::mutex mutex;
    QStringList values;
};

Secrets& secrets() {
    static Secrets* all = new Secrets;
    return *all;
}

QString withoutSecrets(QString message) {
    Secrets& all = secrets();
    std::lock_guard lock(all.mutex);
    for (const QString& secret : all.values) message.replace(secret, redactedSecret(secret));
    return message;
}

QByteArray logPath() {
    LogFile& file = logFile();
    std::lock_guard lock(file.mutex);
    return file.path;
}

}  // namespace

void openAppLog(const QString& path) {
    LogFile& file = logFile();
    std::lock_guard lock(file.mutex);
    file.path = path.toLocal8Bit();
}

QString redactedSecret(const QString& secret) { return QStringLiteral("sk-…") + secret.right(4); }

void redactInLog(const QString& secret) {
    // Shorter strings would blank ordinary words out of the log; no key is that short.
    if (secret.size() < 8) return;
    Secrets& all = secrets();
    std::lock_guard lock(all.mutex);
    if (!all.values.contains(secret)) all.values.append(secret);
}

void appLog(const QString& message) {
    try {
        QByteArray line = kLogFormatter.string(std::chrono::system_clock::now()).toUtf8();
        line += ' ';
        line += withoutSecrets(message).toUtf8();
        line += '\n';
        QByteArray path = logPath();
        if (path.isEmpty()) return;
        logQueue().async([path = std::move(path), line = std::move(line)] { appendLine(path, line); });
    } catch (...) {
        // Logging never reports an error to its caller.
    }
}

void appLogFlush() { logQueue().drain(); }

}  // namespace talvo
