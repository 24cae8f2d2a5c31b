#include "base/ProcessValues.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace talvo {

QString kAppSupportDir;
QString kConfigURL;
QString kLastWavURL;
QString kLogURL;
QString kModelsDir;
QString kModelURL;

void setUpPaths() {
    kAppSupportDir = dataFolderPath();
    kConfigURL = kAppSupportDir + QStringLiteral("/config.json");
    kLastWavURL = kAppSupportDir + QStringLiteral("/laatste-opname.wav");
    kLogURL = kAppSupportDir + QStringLiteral("/app.log");
    kModelsDir = kAppSupportDir + QStringLiteral("/models");
    kModelURL = kModelsDir + QStringLiteral("/ggml-large-v3-turbo.bin");
}

}  // namespace talvo
