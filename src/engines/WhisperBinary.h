#pragma once

#include "base/Paths.h"

#include <QString>

#include <optional>

namespace talvo {

// The program's resources folder: libexec/talvo beside the folder of the running binary
// (<prefix>/bin/talvo -> <prefix>/libexec/talvo; the build tree mirrors that layout).
QString resourcesFolder();

// The whisper-cli to run: the first executable regular file among the resources folder,
// the data folder's bin/ and the absolute folders of PATH.
std::optional<QString> whisperBinaryURL(const Paths& paths, const QString& resources = resourcesFolder());

}  // namespace talvo
