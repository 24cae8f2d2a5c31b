#pragma once

#include "base/Paths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace talvo {

// The program's resources folder: libexec/talvo beside the folder of the running binary
// (<prefix>/bin/talvo -> <prefix>/libexec/talvo; the build tree mirrors that layout).
QString resourcesFolder();

// The folders looked in for whisper-cli, in order: the resources folder, the data
// folder's bin/ and the absolute folders of PATH.
QStringList whisperSearchFolders(const Paths& paths, const QString& resources = resourcesFolder());

// The whisper-cli to run: the first executable regular file named whisper-cli in
// whisperSearchFolders().
std::optional<QString> whisperBinaryURL(const Paths& paths, const QString& resources = resourcesFolder());

}  // namespace talvo
