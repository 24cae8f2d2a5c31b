#include "engines/LocalTranscription.h"

#include "base/AppLog.h"
#include "config/Config.h"
#include "engines/ChildProcess.h"
#include "engines/LocalModel.h"
#include "engines/ModelSync.h"
#include "engines/WhisperBinary.h"
#include "engines/WhisperThreads.h"

#include <QByteArrayView>

namespace talvo {

namespace {

// Spaces and tabs, not line breaks.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s.at(begin))) ++begin;
    while (end > begin && isBlank(s.at(end - 1))) --end;
    return s.mid(begin, end - begin);
}

}  // namespace

QString whisperOutputText(const QByteArray& output) {
    // Checked as a whole: a sequence cut off at the very end is not UTF-8 either.
    if (!QByteArrayView(output).isValidUtf8()) return {};
    const QString text = QString::fromUtf8(output);
    QStringList lines;
    for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = trimBlanks(piece);
        if (!line.isEmpty()) lines << line;
    }
    return lines.join(QLatin1Char(' ')).trimmed();
}

TextResult transcribeLocal(const QString& wavPath, const Config& cfg, const Paths& paths,
                           std::chrono::milliseconds timeout, std::chrono::milliseconds killGrace,
                           const QString& resources, std::int64_t minimumModelBytes) {
    const std::optional<QString> binary = whisperBinaryURL(paths, resources);
    if (!binary) return Error::talvo(3, QStringLiteral("whisper-cli ontbreekt in de app."), ErrorKind::WhisperMissing);
    const ModelCatalogEntry& model = localModelEntry(cfg.localModel);
    const QString modelPath = localModelPath(paths, model);
    if (!localModelReady(modelPath, minimumModelBytes > 0 ? minimumModelBytes : model.minimumBytes))
        return Error::talvo(3, QStringLiteral("Het offline taalmodel is nog niet gedownload."),
                            ErrorKind::ModelMissing);
    // A model an earlier run put in place but may not have got onto the disk whole is
    // checked before whisper-cli reads it.
    if (checkUnsyncedModel(modelPath) == UnsyncedCheck::Removed)
        return Error::talvo(3, QStringLiteral("Het offline taalmodel was niet volledig bewaard en is verwijderd."),
                            ErrorKind::ModelMissing);

    const QStringList arguments{QStringLiteral("-m"),
                                modelPath,
                                QStringLiteral("-l"),
                                cfg.language,
                                QStringLiteral("--no-timestamps"),
                                QStringLiteral("-np"),
                                QStringLiteral("-f"),
                                wavPath,
                                QStringLiteral("-t"),
                                QString::number(whisperThreadCount())};
    ProcessLimits limits;
    limits.timeout = timeout;
    limits.killGrace = killGrace;
    limits.onTimeout = [] { appLog(QStringLiteral("whisper-cli geforceerd gestopt (timeout)")); };
    limits.maxOutputBytes = kWhisperMaxOutputBytes;

    auto outcome = runProcess(*binary, arguments, limits);
    if (auto* error = std::get_if<Error>(&outcome)) {
        error->kind = ErrorKind::WhisperFailed;
        return std::move(*error);
    }
    const auto& run = std::get<ProcessOutput>(outcome);
    if (run.outputTooLarge) {
        appLog(QStringLiteral("whisper-cli gestopt: meer dan %1 bytes uitvoer").arg(kWhisperMaxOutputBytes));
        return Error::talvo(kWhisperMaxOutputBytes, QStringLiteral("whisper-cli gaf te veel uitvoer."),
                            ErrorKind::TooLarge);
    }
    const QString text = whisperOutputText(run.standardOutput);
    if (run.status == 0) return text;
    return Error::talvo(run.status, QStringLiteral("whisper-cli stopte met code %1.").arg(run.status),
                        ErrorKind::WhisperFailed);
}

TextResult transcribeLocal(const QString& wavPath, const Config& cfg, const Paths& paths) {
    return transcribeLocal(wavPath, cfg, paths, kWhisperTimeout, std::chrono::seconds(3), resourcesFolder(), 0);
}

}  // namespace talvo
