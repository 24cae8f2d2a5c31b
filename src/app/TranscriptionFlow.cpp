// From a finished recording to text: checks, the choice of engine, fallbacks, the local
// cross-check and the watchdog.
#include "app/AppDelegate.h"

#include "app/TranscriptionRules.h"
#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "audio/Wav.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/UserPerceivedLength.h"
#include "config/Config.h"
#include "platform/MainQueue.h"
#include "ui/MessageHUD.h"
#include "ui/RecordingHUD.h"

#include <QSaveFile>

#include <charconv>

namespace talvo {
namespace {

constexpr double kWatchdogSeconds = 120.0;
constexpr double kNoSignalMessageSeconds = 6.0;

// The shortest decimal text that reads back as the same float.
QString shortestFloatText(float value) {
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text));
}

QString cloudEngineLabel(const Config& cfg) { return cfg.providerName() + QLatin1Char(' ') + cfg.cloudModel(); }

void writeLastRecording(const QString& path, const QByteArray& wav) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(wav);
    file.commit();
}

}  // namespace

void AppDelegate::finishRecording() {
    const QByteArray pcm = recorder.stop();
    hud->hide();
    ducker.restore();
    playSound(QStringLiteral("Tink"), 0.12f);

    const double duration = static_cast<double>(pcm.size()) / kPcmBytesPerSecond;
    const float peak = recorder.peakLevel();
    const RecordingCheck check = checkRecording(duration, peak);
    if (check == RecordingCheck::TooShort) {
        setIcon(QStringLiteral("mic"));
        statusLine = t(QStringLiteral("Opname te kort"), QStringLiteral("Recording too short"));
        buildMenu();
        return;
    }
    if (check != RecordingCheck::Accepted) {
        setIcon(QStringLiteral("mic"));
        if (check == RecordingCheck::NoSignal) {
            statusLine = t(QStringLiteral("Geen microfoonsignaal - gebruikt een andere app de microfoon?"),
                           QStringLiteral("No microphone signal - is another app using the mic?"));
            msgHud->show(t(QStringLiteral("Geen microfoonsignaal ontvangen. Gebruikt FaceTime, Zoom of Teams de "
                                          "microfoon? Beëindig het gesprek of geef Talvo even de microfoon."),
                           QStringLiteral("No microphone signal received. Is FaceTime, Zoom or Teams using the mic? "
                                          "End the call or let Talvo use the microphone.")),
                         kNoSignalMessageSeconds);
        } else {
            statusLine = t(QStringLiteral("Geen spraak gehoord - niets verstuurd"),
                           QStringLiteral("No speech detected - nothing sent"));
        }
        appLog(QStringLiteral("Stilte gedetecteerd (piek ") + shortestFloatText(recorder.peakLevel()) +
               QStringLiteral("), overgeslagen"));
        buildMenu();
        return;
    }

    busy = true;
    const std::int64_t token = ++busyToken;
    setIcon(QStringLiteral("hourglass"));
    const QString seconds = QString::number(static_cast<std::int64_t>(duration));
    statusLine = t(QStringLiteral("Transcriberen… (") + seconds + QStringLiteral(" sec audio)"),
                   QStringLiteral("Transcribing… (") + seconds + QStringLiteral("s of audio)"));
    buildMenu();
    appLog(QStringLiteral("Opname gestopt: ") + seconds + QStringLiteral("s audio, start transcriptie"));

    services.mainQueue.after(kWatchdogSeconds, [weak = weakSelf(), token] {
        if (const auto self = weak.lock()) (*self)->watchdogFired(token);
    });

    const auto wavResult = makeWav(pcm, 16000);
    if (const auto* error = std::get_if<Error>(&wavResult)) {
        // Only a recording of well over a day exceeds the format's sizes.
        busy = false;
        setIcon(QStringLiteral("mic"));
        flashError(t(QStringLiteral("Mislukt: "), QStringLiteral("Failed: ")) + error->localizedDescription);
        return;
    }
    const QByteArray& wav = std::get<QByteArray>(wavResult);
    writeLastRecording(paths.lastRecording, wav);

    const Config cfg = settings.withApiKey();
    if (chooseEngine(cfg) == EnginePath::Cloud) {
        MainQueue& mainQueue = services.mainQueue;
        engines.cloud(wav, cfg, [&mainQueue, weak = weakSelf(), duration, cfg](TextResult result) {
            mainQueue.post([weak, duration, cfg, result = std::move(result)] {
                if (const auto self = weak.lock()) (*self)->handleCloud(result, duration, cfg);
            });
        });
        return;
    }
    if (!engines.localModelReady()) {
        offerMissingModel(cfg);
        return;
    }
    runLocal(cfg);
}

void AppDelegate::runLocal(const Config& cfg) {
    MainQueue& mainQueue = services.mainQueue;
    engines.background([&mainQueue, local = engines.local, weak = weakSelf(), cfg, path = paths.lastRecording] {
        TextResult result = local(path, cfg);
        mainQueue.post([weak, result = std::move(result)] {
            if (const auto self = weak.lock()) (*self)->handleLocal(result);
        });
    });
}

void AppDelegate::handleCloud(const TextResult& result, double duration, const Config& cfg) {
    if (const auto* error = std::get_if<Error>(&result)) {
        appLog(cfg.providerName() + QStringLiteral(" mislukt: ") + error->localizedDescription +
               QStringLiteral(" - fallback naar lokaal"));
        statusLine = cfg.providerName() + t(QStringLiteral(" niet bereikbaar - lokale Whisper als reserve…"),
                                            QStringLiteral(" unreachable - falling back to local Whisper…"));
        buildMenu();
        runLocal(cfg);
        return;
    }
    const QString& text = std::get<QString>(result);
    const qsizetype length = userPerceivedLength(text);
    if (isSuspiciousCloudResult(duration, length)) {
        appLog(QStringLiteral("Verdacht kort cloud-resultaat (%1 tekens / %2s) - lokale kruischeck")
                   .arg(length)
                   .arg(static_cast<std::int64_t>(duration)));
        statusLine = t(QStringLiteral("Cloud gaf weinig terug - lokale controle…"),
                       QStringLiteral("Cloud returned little - local cross-check…"));
        buildMenu();
        crossCheck(text, cfg);
        return;
    }
    deliver(text, cloudEngineLabel(cfg));
}

void AppDelegate::crossCheck(const QString& cloudText, const Config& cfg) {
    MainQueue& mainQueue = services.mainQueue;
    engines.background([&mainQueue, local = engines.local, weak = weakSelf(), cfg, cloudText,
                        path = paths.lastRecording] {
        TextResult localResult = local(path, cfg);
        mainQueue.post([weak, cfg, cloudText, localResult = std::move(localResult)] {
            const auto self = weak.lock();
            if (!self) return;
            AppDelegate& d = **self;
            if (const auto* localText = std::get_if<QString>(&localResult)) {
                const qsizetype localLength = userPerceivedLength(*localText);
                const qsizetype cloudLength = userPerceivedLength(cloudText);
                if (localLength > cloudLength) {
                    appLog(QStringLiteral("Lokale kruischeck won: %1 vs %2 tekens").arg(localLength).arg(cloudLength));
                    d.deliver(*localText, t(QStringLiteral("lokale Whisper (cloud miste tekst)"),
                                            QStringLiteral("local Whisper (cloud dropped text)")));
                    return;
                }
            }
            d.deliver(cloudText, cloudEngineLabel(cfg));
        });
    });
}

void AppDelegate::offerMissingModel(const Config& cfg) {
    busy = false;
    setIcon(QStringLiteral("mic"));
    statusLine =
        t(QStringLiteral("Offline model nog niet geïnstalleerd"), QStringLiteral("Offline model not installed yet"));
    buildMenu();
    offerModel([weak = weakSelf(), cfg](bool downloaded) {
        const auto self = weak.lock();
        if (!self || !downloaded) return;
        AppDelegate& d = **self;
        // The same job goes on under the watchdog armed for it: no new token.
        d.busy = true;
        d.setIcon(QStringLiteral("hourglass"));
        d.statusLine = t(QStringLiteral("Transcriberen…"), QStringLiteral("Transcribing…"));
        d.buildMenu();
        d.runLocal(cfg);
    });
}

void AppDelegate::handleLocal(const TextResult& result) {
    if (const auto* error = std::get_if<Error>(&result)) {
        busy = false;
        setIcon(QStringLiteral("mic"));
        appLog(QStringLiteral("Lokale transcriptie mislukt: ") + error->localizedDescription);
        flashError(t(QStringLiteral("Mislukt: "), QStringLiteral("Failed: ")) + error->localizedDescription);
        return;
    }
    deliver(std::get<QString>(result), t(QStringLiteral("lokale Whisper"), QStringLiteral("local Whisper")));
}

void AppDelegate::watchdogFired(std::int64_t token) {
    if (!busy || busyToken != token) return;
    busy = false;
    setIcon(QStringLiteral("mic"));
    appLog(QStringLiteral("WAAKHOND: transcriptie hing, app vrijgegeven"));
    flashError(
        t(QStringLiteral("Transcriptie duurde te lang en is afgebroken - opname is bewaard als laatste-opname.wav"),
          QStringLiteral("Transcription took too long and was aborted - the recording is saved as "
                         "laatste-opname.wav")));
}

}  // namespace talvo
