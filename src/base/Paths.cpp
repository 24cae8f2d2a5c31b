#include "base/Paths.h"

#include <QDir>
#include <QtGlobal>

namespace talvo {

Paths Paths::inDataFolder(const QString& folder) {
    Paths p;
    p.dataFolder = folder;
    p.config = folder + QStringLiteral("/config.json");
    p.lastRecording = folder + QStringLiteral("/laatste-opname.wav");
    p.historyFolder = folder + QStringLiteral("/history");
    p.log = folder + QStringLiteral("/app.log");
    p.modelsFolder = folder + QStringLiteral("/models");
    p.model = p.modelsFolder + QStringLiteral("/ggml-large-v3-turbo.bin");
    return p;
}

Paths Paths::fromEnvironment() { return inDataFolder(dataFolderPath()); }

QString dataFolderPath() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(base + QStringLiteral("/Talvo"));
}

}  // namespace talvo
