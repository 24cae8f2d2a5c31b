#include "engines/WhisperBinary.h"

#include "base/ProcessValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace talvo {

namespace {

std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}

QString& folderOverride() {
    static QString path;
    return path;
}

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

}  // namespace

QString resourcesFolder() {
    {
        std::lock_guard lock(folderMutex());
        if (!folderOverride().isEmpty()) return folderOverride();
    }
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../libexec/talvo"));
}

void setResourcesFolder(const QString& path) {
    std::lock_guard lock(folderMutex());
    folderOverride() = path;
}

std::optional<QString> whisperBinaryURL() {
    const QString name = QStringLiteral("whisper-cli");
    QStringList candidates;
    if (const QString resources = resourcesFolder(); !resources.isEmpty()) {
        candidates << resources + QLatin1Char('/') + name;
    }
    candidates << kAppSupportDir + QStringLiteral("/bin/") + name;
    // Only absolute PATH entries: an empty or relative one would mean whatever folder the
    // program happens to run in.
    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : path) {
        if (QDir::isAbsolutePath(dir)) candidates << QDir::cleanPath(dir) + QLatin1Char('/') + name;
    }
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace talvo
