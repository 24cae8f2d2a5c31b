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
QString kModelRemoteURL;
std::int64_t kModelMinBytes = 1500000000;

void setUpPaths() {
    kAppSupportDir = dataFolderPath();
    kConfigURL = kAppSupportDir + QStringLiteral("/config.json");
    kLastWavURL = kAppSupportDir + QStringLiteral("/laatste-opname.wav");
    kLogURL = kAppSupportDir + QStringLiteral("/app.log");
    kModelsDir = kAppSupportDir + QStringLiteral("/models");
    kModelURL = kModelsDir + QStringLiteral("/ggml-large-v3-turbo.bin");
    kModelRemoteURL =
        QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin");
    kModelMinBytes = 1500000000;
}

}  // namespace talvo
