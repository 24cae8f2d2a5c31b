#include "base/ProcessValues.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace talvo {

QString gLang = QStringLiteral("nl");

QString kAppSupportDir;
QString kConfigURL;
QString kLastWavURL;
QString kLogURL;
QString kModelsDir;
QString kModelURL;
QString kModelRemoteURL;
std::int64_t kModelMinBytes = 1500000000;
QString kWebsiteURL;
QString kFeedbackURL;

QString t(const QString& nl, const QString& en) { return gLang == QLatin1String("en") ? en : nl; }

QString dataFolderPath() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(base + QStringLiteral("/Talvo"));
}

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
    kWebsiteURL = QStringLiteral(TALVO_WEBSITE_URL);
    kFeedbackURL = QStringLiteral(TALVO_FEEDBACK_URL);
}

}  // namespace talvo
