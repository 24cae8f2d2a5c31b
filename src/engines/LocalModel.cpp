#include "engines/LocalModel.h"

#include <QFile>

#include <sys/stat.h>

namespace talvo {

bool localModelReady(const QString& modelPath, std::int64_t minimumBytes) {
    const QByteArray path = QFile::encodeName(modelPath);
    struct stat info {};
    // stat follows a symbolic link: a model linked in from elsewhere counts by its target.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && static_cast<std::int64_t>(info.st_size) >= minimumBytes;
}

}  // namespace talvo
