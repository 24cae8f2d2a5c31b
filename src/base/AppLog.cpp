#include "base/AppLog.h"

#include "base/ProcessValues.h"
#include "base/SerialQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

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

}  // namespace

void appLog(const QString& message) {
    try {
        QByteArray line = kLogFormatter.string(std::chrono::system_clock::now()).toUtf8();
        line += ' ';
        line += message.toUtf8();
        line += '\n';
        QByteArray path = kLogURL.toLocal8Bit();
        if (path.isEmpty()) return;
        logQueue().async([path = std::move(path), line = std::move(line)] { appendLine(path, line); });
    } catch (...) {
        // Logging never reports an error to its caller.
    }
}

void appLogFlush() { logQueue().drain(); }

}  // namespace talvo
