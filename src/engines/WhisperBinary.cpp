#include "engines/WhisperBinary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

}  // namespace

QString resourcesFolder() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../libexec/talvo"));
}

QStringList whisperSearchFolders(const Paths& paths, const QString& resources) {
    QStringList folders;
    if (!resources.isEmpty()) folders << resources;
    folders << paths.dataFolder + QStringLiteral("/bin");
    // Only absolute PATH entries: an empty or relative one would mean whatever folder the
    // program happens to run in.
    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : path) {
        if (QDir::isAbsolutePath(dir)) folders << QDir::cleanPath(dir);
    }
    return folders;
}

std::optional<QString> whisperBinaryURL(const Paths& paths, const QString& resources) {
    for (const QString& folder : whisperSearchFolders(paths, resources)) {
        const QString candidate = folder + QStringLiteral("/whisper-cli");
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace talvo
