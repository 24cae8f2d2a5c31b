#include "base/FileErrorReason.h"

#include "base/Language.h"

#include <cerrno>
#include <cstring>

namespace talvo {

QString fileErrorReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return t(QStringLiteral("de schijf is vol"), QStringLiteral("the disk is full"));
        case EROFS: return t(QStringLiteral("de map is alleen-lezen"), QStringLiteral("the folder is read-only"));
        case EACCES:
        case EPERM: return t(QStringLiteral("geen schrijfrechten"), QStringLiteral("permission denied"));
        default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace talvo
