#include "dictation/Dictation.h"

#include "audio/Wav.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/UserPerceivedLength.h"
#include "config/Settings.h"
#include "dictation/KeptRecording.h"
#include "dictation/TranscriptionRules.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/MainQueue.h"
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace talvo {
namespace {

// The shortest decimal text that reads back as the same float.
QString shortestFloatText(float value) {
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text));
}

// What a .wav file holds before its samples.
constexpr qint64 kWavHeaderBytes = 44;

QString cloudEngineLabel(const Config& cfg) { return cfg.providerName() + QLatin1Char(' ') + cfg.cloudModel(); }

// The recording could be written nowhere, so there is nothing for whisper-cli to read.
Error noRecordingError() {
    return Error::talvo(3, t(QStringLiteral("de opname kon nergens bewaard worden"),
                             QStringLiteral("the recording could not be written anywhere")));
}

}  // namespace

QString readyStatusLine() {
    return t(QStringLiteral("Klaar - druk op de sneltoets om te dicteren"),
             QStringLiteral("Ready - press the hotkey to dictate"));
}

Dictation::Dictation(PlatformServices services, Settings& settings, TranscriptionEngines engines, Paths paths,
                     QObject* parent)
    : QObject(parent),
      services_(services),
      settings_(settings),
      engines_(std::move(engines)),
      paths_(std::move(paths)),
      recorder_(services.audioInput, services.mainQueue),
      ducker_(services.outputVolume, services.mainQueue),
      delivery_(services.pasteboard, services.keySynthesizer, services.mainQueue, services.soundPlayer) {
    // The recorder drops level posts that arrive after it is gone, and it goes with us.
    recorder_.levelHandler = [this](float value) { Q_EMIT level(value); };
}

Dictation::~Dictation() {
    keepUnfinishedRecording();
    restoreVolume();
    // Its engines' threads post to the main queue, which goes soon after.
    if (engines_.stop) engines_.stop();
}

void Dictation::restoreVolume() { ducker_.restoreImmediately(); }

void Dictation::keepUnfinishedRecording() {
    // Quitting while the end of a stopped recording comes in: what came is the user's
    // dictation, kept as laatste-opname.wav to transcribe again after the next start.
    if (!recorder_.isFinishing()) return;
    ByteChunks pcm = recorder_.stopChunks();
    const double duration = static_cast<double>(pcm.size()) / kPcmBytesPerSecond;
    if (checkRecording(duration, recorder_.peakLevel()) != RecordingCheck::Accepted) return;
    auto wav = makeWavChunks(std::move(pcm), 16000);
    if (!std::holds_alternative<ByteChunks>(wav)) return;
    appLog(QStringLiteral("Afgesloten tijdens het afronden van een opname: bewaard als laatste-opname.wav"));
    // On the writer, after any write before it; its going waits for it.
    writer_.async([wav = std::get<ByteChunks>(std::move(wav)), path = paths_.lastRecording] {
        // Nowhere to tell the user any more; the log says why.
        keepRecording(wav, path, QString());
    });
}

void Dictation::set(DictationState state, const QString& line) {
    state_ = state;
    statusLine_ = line;
    Q_EMIT changed();
}

void Dictation::showStatus(const QString& line) { set(state_, line); }

void Dictation::flashError(const QString& message) {
    playSound("Basso", 0.5f);
    showStatus(QStringLiteral("⚠️ ") + message);
}

void Dictation::playSound(const char* name, float volume) {
    services_.soundPlayer.play(QString::fromLatin1(name), volume);
}

bool Dictation::beginCapture() {
    if (state_ != DictationState::Idle) return false;
    set(DictationState::CapturingHotkey, statusLine_);
    return true;
}

void Dictation::endCapture() {
    if (state_ == DictationState::CapturingHotkey) set(DictationState::Idle, statusLine_);
}

void Dictation::toggle() {
    switch (state_) {
        case DictationState::Idle: return startRecording();
        case DictationState::Recording: return finishRecording();
        case DictationState::Transcribing:
        case DictationState::CapturingHotkey: return;
    }
}

namespace {

enum class HotkeyMode { Toggle, Hold, Auto };

HotkeyMode hotkeyModeOf(const Config& cfg) {
    if (cfg.hotkeyMode == QLatin1String("hold")) return HotkeyMode::Hold;
    if (cfg.hotkeyMode == QLatin1String("auto")) return HotkeyMode::Auto;
    return HotkeyMode::Toggle;
}

}  // namespace

void Dictation::hotkeyPressed() {
    const HotkeyMode mode = hotkeyModeOf(settings_.config());
    if (tapTimer_) tapTimer_->cancel();
    held_ = false;
    // A press while recording stops, in every mode: a recording started from the menu
    // or by a tap in the auto mode has no hold to end it.
    if (mode == HotkeyMode::Toggle || state_ != DictationState::Idle) return toggle();
    startRecording(mode == HotkeyMode::Hold);
    if (!isRecording()) return;
    held_ = true;
    holdStops_ = mode == HotkeyMode::Hold;
    if (mode == HotkeyMode::Auto) {
        tapTimer_ = services_.mainQueue.after(kTapSeconds, [weak = std::weak_ptr<Dictation*>(self_)] {
            if (const auto self = weak.lock()) (*self)->holdStops_ = true;
        });
    }
}

void Dictation::hotkeyReleased() {
    if (tapTimer_) tapTimer_->cancel();
    if (!held_) return;
    held_ = false;
    // Escape or a device change may have ended it already; a tap leaves it running.
    if (isRecording() && holdStops_) finishRecording();
}

bool Dictation::refusedForOffer() {
    if (!offerOpen_) return false;
    // The offer transcribes the recording it was opened for, and laatste-opname.wav holds
    // that one: a new recording would take its place in both. Nothing has been said yet,
    // so nothing is lost by asking the user to answer the offer first.
    flashError(t(QStringLiteral("Eerst het offline model downloaden of overslaan - de vorige opname wacht erop"),
                 QStringLiteral("Download or skip the offline model first - the last recording waits for it")));
    Q_EMIT offerWaiting();
    return true;
}

void Dictation::startRecording(bool held) {
    if (refusedForOffer()) return;
    const Config& cfg = settings_.config();
    // The microphone answers later: the recording, its panel and its hint begin now, and
    // the answer either confirms them or ends them with the microphone's error.
    recorder_.start(cfg.microphone.toStdString(), [weak = std::weak_ptr<Dictation*>(self_), held,
                                                   microphone = cfg.microphone](const std::optional<Error>& error) {
        if (const auto self = weak.lock()) (*self)->microphoneStarted(error, held, microphone);
    });
    playSound("Pop", 0.15f);
    set(DictationState::Recording, recordingStatusLine(held, false));
}

QString Dictation::recordingStatusLine(bool held, bool defaultInstead) const {
    const QString label = currentHotkey(settings_.config()).label();
    // In the hold mode the key's release stops, so the hint says so.
    const QString stopNl = label + (held ? QStringLiteral(" loslaten = stop, Esc = annuleren")
                                         : QStringLiteral(" = stop, Esc = annuleren"));
    const QString stopEn =
        (held ? QStringLiteral("release ") : QString()) + label + QStringLiteral(" = stop, Esc = cancel");
    if (defaultInstead) {
        return t(QStringLiteral("Opnemen via systeemstandaard (gekozen microfoon ontbreekt)… ") + stopNl,
                 QStringLiteral("Recording from the system default (chosen microphone missing)… ") + stopEn);
    }
    return t(QStringLiteral("Opnemen… ") + stopNl, QStringLiteral("Recording… ") + stopEn);
}

void Dictation::microphoneStarted(const std::optional<Error>& error, bool held, const QString& microphone) {
    // The recorder answers only for the recording under way.
    if (!isRecording()) return;
    if (error) {
        appLog(QStringLiteral("Microfoon niet gestart: ") + error->localizedDescription);
        if (tapTimer_) tapTimer_->cancel();
        held_ = false;
        ducker_.restore();
        set(DictationState::Idle, statusLine_);
        flashError(t(QStringLiteral("Microfoon: "), QStringLiteral("Microphone: ")) + error->localizedDescription);
        return;
    }
    // The music goes down once there is a recording to keep it out of.
    const Config& cfg = settings_.config();
    if (cfg.duckEnabled) ducker_.duck(static_cast<float>(cfg.duckVolume));
    if (recorder_.recordsDefaultInstead()) {
        appLog(QStringLiteral("Gekozen microfoon ") + microphone +
               QStringLiteral(" niet gevonden - systeemstandaard gebruikt"));
        set(DictationState::Recording, recordingStatusLine(held, true));
    }
}

void Dictation::cancel() {
    // Also while the end of a stopped recording still comes in: nothing is transcribed.
    if (!cancellable()) return;
    recorder_.stop();
    ducker_.restore();
    playSound("Basso", 0.2f);
    set(DictationState::Idle, t(QStringLiteral("Opname geannuleerd"), QStringLiteral("Recording cancelled")));
}

void Dictation::audioDeviceChanged() {
    if (!isRecording()) return;
    appLog(QStringLiteral("Audio-apparaat gewisseld tijdens opname - opname gestopt"));
    cancel();
    showStatus(t(QStringLiteral("Audio-apparaat gewisseld - opname gestopt"),
                 QStringLiteral("Audio device changed - recording stopped")));
    Q_EMIT notice(t(QStringLiteral("Je microfoon of audio-apparaat is gewisseld tijdens de opname. De opname is "
                                   "gestopt - druk op de sneltoets om opnieuw te beginnen."),
                    QStringLiteral("Your microphone or audio device changed during recording. Recording stopped - "
                                   "press the hotkey to start again.")),
                  kDeviceChangeMessageSeconds);
}

void Dictation::finishRecording() {
    ducker_.restore();
    playSound("Tink", 0.12f);
    // The press is answered now; the microphone's last moments still come in off the main
    // thread, and the recording goes on once they are there. A press meanwhile is ignored
    // as during any transcription: nothing new is recorded over the one being finished.
    set(DictationState::Transcribing, t(QStringLiteral("Transcriberen…"), QStringLiteral("Transcribing…")));
    recorder_.finish([weak = std::weak_ptr<Dictation*>(self_)](ByteChunks pcm) {
        if (const auto self = weak.lock()) (*self)->recordingFinished(std::move(pcm));
    });
}

void Dictation::recordingFinished(ByteChunks pcm) {
    // The recording stays in the recorder's pieces all the way to the request: joining
    // ten minutes of them would hold up the press by milliseconds.
    const double duration = static_cast<double>(pcm.size()) / kPcmBytesPerSecond;
    const float peak = recorder_.peakLevel();
    const RecordingCheck check = checkRecording(duration, peak);
    if (check == RecordingCheck::TooShort) {
        set(DictationState::Idle, t(QStringLiteral("Opname te kort"), QStringLiteral("Recording too short")));
        return;
    }
    if (check != RecordingCheck::Accepted) {
        if (check == RecordingCheck::NoSignal) {
            set(DictationState::Idle, t(QStringLiteral("Geen microfoonsignaal - gebruikt een andere app de microfoon?"),
                                        QStringLiteral("No microphone signal - is another app using the mic?")));
            Q_EMIT notice(t(QStringLiteral("Geen microfoonsignaal ontvangen. Gebruikt een ander programma (een "
                                           "videogesprek?) de microfoon? Beëindig het gesprek of geef Talvo even de "
                                           "microfoon."),
                            QStringLiteral("No microphone signal received. Is another program (a video call?) using "
                                           "the mic? End the call or let Talvo use the microphone.")),
                          kNoSignalMessageSeconds);
        } else {
            set(DictationState::Idle, t(QStringLiteral("Geen spraak gehoord - niets verstuurd"),
                                        QStringLiteral("No speech detected - nothing sent")));
        }
        appLog(QStringLiteral("Stilte gedetecteerd (piek ") + shortestFloatText(peak) +
               QStringLiteral("), overgeslagen"));
        return;
    }

    const std::int64_t job = ++job_;
    const QString seconds = QString::number(static_cast<std::int64_t>(duration));
    set(DictationState::Transcribing, t(QStringLiteral("Transcriberen… (") + seconds + QStringLiteral(" sec audio)"),
                                        QStringLiteral("Transcribing… (") + seconds + QStringLiteral("s of audio)")));
    appLog(QStringLiteral("Opname gestopt: ") + seconds + QStringLiteral("s audio, start transcriptie"));

    const auto wavResult = makeWavChunks(std::move(pcm), 16000);
    if (const auto* error = std::get_if<Error>(&wavResult)) {
        // Only a recording of well over a day exceeds the format's sizes.
        set(DictationState::Idle, statusLine_);
        flashError(t(QStringLiteral("Mislukt: "), QStringLiteral("Failed: ")) + error->localizedDescription);
        return;
    }
    transcribe(std::get<ByteChunks>(wavResult), duration, job, true);
}

bool Dictation::hasLastRecording() const { return QFileInfo(paths_.lastRecording).size() > kWavHeaderBytes; }

void Dictation::transcribeLastRecording() { transcribeRecording(paths_.lastRecording); }

void Dictation::transcribeRecording(const QString& wavPath) {
    if (state_ != DictationState::Idle || refusedForOffer()) return;
    QFile file(wavPath);
    const QByteArray wav = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (wav.size() <= kWavHeaderBytes) {
        flashError(t(QStringLiteral("Geen opname om opnieuw te transcriberen"),
                     QStringLiteral("No recording to transcribe again")));
        return;
    }
    const double duration = static_cast<double>(wav.size() - kWavHeaderBytes) / kPcmBytesPerSecond;
    const std::int64_t job = ++job_;
    const QString seconds = QString::number(static_cast<std::int64_t>(duration));
    set(DictationState::Transcribing, t(QStringLiteral("Transcriberen… (") + seconds + QStringLiteral(" sec audio)"),
                                        QStringLiteral("Transcribing… (") + seconds + QStringLiteral("s of audio)")));
    appLog((wavPath == paths_.lastRecording ? QStringLiteral("Laatste opname opnieuw: ")
                                            : QStringLiteral("Opname uit geschiedenis opnieuw: ")) +
           seconds + QStringLiteral("s audio, start transcriptie"));
    keeping_.reset();
    kept_ = KeptRecording{wavPath, {}, nullptr};
    transcribe(ByteChunks(wav), duration, job, false);
}

struct Dictation::KeepJob {
    std::mutex mutex;
    std::condition_variable written;
    bool done = false;
    KeptRecording kept;

    // Off the main thread only.
    KeptRecording wait() {
        std::unique_lock lock(mutex);
        written.wait(lock, [this] { return done; });
        return kept;
    }
};

void Dictation::keep(const ByteChunks& wav) {
    auto job = std::make_shared<KeepJob>();
    keeping_ = job;
    kept_ = KeptRecording{};
    writer_.async([job, wav, path = paths_.lastRecording, runtime = recordingRuntimeFolder(),
                   weak = std::weak_ptr<Dictation*>(self_), &mainQueue = services_.mainQueue] {
        KeptRecording kept = keepRecording(wav, path, runtime);
        {
            std::lock_guard lock(job->mutex);
            job->kept = std::move(kept);
            job->done = true;
        }
        job->written.notify_all();
        mainQueue.post([weak, job] {
            if (const auto self = weak.lock()) (*self)->kept(job);
        });
    });
}

void Dictation::kept(const std::shared_ptr<KeepJob>& job) {
    // A later recording (or one from the history) has taken its place meanwhile.
    if (keeping_ != job) return;
    keeping_.reset();
    kept_ = job->kept;
    // The menu offers to transcribe it again from now on.
    Q_EMIT changed();
    if (kept_.failure.isEmpty()) return;
    Q_EMIT notice(t(QStringLiteral("⚠️ De opname kon niet bewaard worden als laatste-opname.wav: ") + kept_.failure,
                    QStringLiteral("⚠️ The recording could not be kept as laatste-opname.wav: ") + kept_.failure),
                  kFailureMessageSeconds);
}

void Dictation::transcribe(const ByteChunks& wav, double duration, std::int64_t job, bool fresh) {
    currentWav_ = wav;
    currentDuration_ = duration;
    currentTime_ = QDateTime::currentDateTimeUtc();
    unfinished_ = true;
    if (watchdog_) watchdog_->cancel();
    watchdog_ = services_.mainQueue.after(kWatchdogSeconds, [weak = std::weak_ptr<Dictation*>(self_), job] {
        if (const auto self = weak.lock()) (*self)->watchdogFired(job);
    });

    // The key is looked up only where a request may need it, and the look-up answers
    // later: the interface goes on meanwhile.
    if (settings_.config().engine == QLatin1String("local")) {
        transcribeWith(wav, duration, settings_.config(), KeyringState::Answered, fresh);
        return;
    }
    struct KeyWait {
        bool answered = false;
        bool kept = false;
    };
    const auto wait = std::make_shared<KeyWait>();
    settings_.withApiKey([weak = std::weak_ptr<Dictation*>(self_), wav, duration, job, fresh, wait](
                             const Config& cfg, KeyringState keyring) {
        wait->answered = true;
        const auto self = weak.lock();
        if (!self) return;
        Dictation& d = **self;
        // The watchdog or a new job may have taken over while the store took its time.
        if (d.state_ != DictationState::Transcribing || d.job_ != job) return;
        d.transcribeWith(wav, duration, cfg, keyring, fresh && !wait->kept);
    });
    // While the keyring takes its time the recording goes to disk, so that nothing is lost
    // if Talvo is ended meanwhile; an answer at once keeps it beside the upload instead.
    if (fresh && !wait->answered) {
        keep(wav);
        wait->kept = true;
    }
}

void Dictation::transcribeWith(const ByteChunks& wav, double duration, const Config& cfg, KeyringState keyring,
                               bool fresh) {
    localLabel_ = t(QStringLiteral("lokale Whisper"), QStringLiteral("local Whisper"));
    const bool keyringFailed = keyring == KeyringState::Locked || keyring == KeyringState::NotAnswering;
    if (keyringFailed && cfg.apiKey.isEmpty() && cfg.engine != QLatin1String("local")) {
        const bool locked = keyring == KeyringState::Locked;
        appLog(locked ? QStringLiteral("Sleutelring vergrendeld: geen API-sleutel voor de cloud")
                      : QStringLiteral("Sleutelring antwoordt niet: geen API-sleutel voor de cloud"));
        const QString why =
            locked ? t(QStringLiteral("sleutelring vergrendeld"), QStringLiteral("keyring locked"))
                   : t(QStringLiteral("sleutelring antwoordt niet"), QStringLiteral("keyring not answering"));
        if (cfg.engine == QLatin1String("openai")) {
            // Cloud only, but no key to send: the cloud's failure, without a request.
            handleCloud(Error::talvo(0, why), duration, cfg);
            return;
        }
        // The engine rule chose the local engine only for want of the key: say why.
        localLabel_ = t(QStringLiteral("lokale Whisper (") + why + QLatin1Char(')'),
                        QStringLiteral("local Whisper (") + why + QLatin1Char(')'));
        const QString upper = why.left(1).toUpper() + why.mid(1);
        showStatus(upper + t(QStringLiteral(" - lokale Whisper gebruikt…"), QStringLiteral(" - using local Whisper…")));
    }
    if (chooseEngine(cfg) == EnginePath::Cloud) {
        engines_.cloud(wav, cfg,
                       [weak = std::weak_ptr<Dictation*>(self_), &mainQueue = services_.mainQueue, duration, cfg,
                        job = job_](TextResult result) {
                           mainQueue.post([weak, duration, cfg, job, result = std::move(result)] {
                               const auto self = weak.lock();
                               if (self && (*self)->awaits(job)) (*self)->handleCloud(result, duration, cfg);
                           });
                       });
        // Written beside the upload, not before it: the request does not wait for the disk.
        if (fresh) keep(wav);
        return;
    }
    if (fresh) keep(wav);
    if (!engines_.localModelReady(cfg)) {
        // A model without a program to run it would be a download for nothing.
        if (!engines_.localEngineAvailable()) {
            reportMissingEngine();
            return;
        }
        offerMissingModel(cfg);
        return;
    }
    runLocal(cfg);
}

void Dictation::runLocal(const Config& cfg, std::optional<CloudFailure> cloudFailure) {
    engines_.background([weak = std::weak_ptr<Dictation*>(self_), &mainQueue = services_.mainQueue,
                         local = engines_.local, cfg, kept = kept_, keeping = keeping_, missing = noRecordingError(),
                         cloudFailure = std::move(cloudFailure), job = job_]() mutable {
        if (keeping) kept = keeping->wait();
        TextResult result = kept.path.isEmpty() ? TextResult(missing) : local(kept.path, cfg);
        mainQueue.post([weak, result = std::move(result), cloudFailure, job] {
            const auto self = weak.lock();
            if (self && (*self)->awaits(job)) (*self)->handleLocal(result, cloudFailure);
        });
    });
}

void Dictation::handleCloud(const TextResult& result, double duration, const Config& cfg) {
    if (const auto* error = std::get_if<Error>(&result)) {
        appLog(cfg.providerName() + QStringLiteral(" mislukt: ") + error->localizedDescription +
               QStringLiteral(" - fallback naar lokaal"));
        showStatus(fallbackStatusLine(*error, cfg.providerName()));
        runLocal(cfg, CloudFailure{*error, cfg.providerName()});
        return;
    }
    const QString& text = std::get<QString>(result);
    const qsizetype length = userPerceivedLength(text);
    if (isSuspiciousCloudResult(duration, length)) {
        appLog(QStringLiteral("Verdacht kort cloud-resultaat (%1 tekens / %2s) - lokale kruischeck")
                   .arg(length)
                   .arg(static_cast<std::int64_t>(duration)));
        showStatus(t(QStringLiteral("Cloud gaf weinig terug - lokale controle…"),
                     QStringLiteral("Cloud returned little - local cross-check…")));
        crossCheck(text, cfg);
        return;
    }
    kept_.temporary.reset();  // the cloud's text stands: no local run will need a copy
    deliver(text, cloudEngineLabel(cfg));
}

void Dictation::crossCheck(const QString& cloudText, const Config& cfg) {
    engines_.background([weak = std::weak_ptr<Dictation*>(self_), &mainQueue = services_.mainQueue,
                         local = engines_.local, cfg, cloudText, kept = kept_, keeping = keeping_,
                         missing = noRecordingError(), job = job_]() mutable {
        if (keeping) kept = keeping->wait();
        TextResult localResult = kept.path.isEmpty() ? TextResult(missing) : local(kept.path, cfg);
        mainQueue.post([weak, cfg, cloudText, job, localResult = std::move(localResult)] {
            const auto self = weak.lock();
            if (self && (*self)->awaits(job)) (*self)->handleCrossCheck(localResult, cloudText, cfg);
        });
    });
}

void Dictation::handleCrossCheck(const TextResult& localResult, const QString& cloudText, const Config& cfg) {
    kept_.temporary.reset();
    if (const auto* localText = std::get_if<QString>(&localResult)) {
        const qsizetype localLength = userPerceivedLength(*localText);
        const qsizetype cloudLength = userPerceivedLength(cloudText);
        if (localLength > cloudLength) {
            appLog(QStringLiteral("Lokale kruischeck won: %1 vs %2 tekens").arg(localLength).arg(cloudLength));
            deliver(*localText, t(QStringLiteral("lokale Whisper (cloud miste tekst)"),
                                  QStringLiteral("local Whisper (cloud dropped text)")));
            return;
        }
    }
    deliver(cloudText, cloudEngineLabel(cfg));
}

void Dictation::offerMissingModel(const Config& cfg) {
    set(DictationState::Idle,
        t(QStringLiteral("Offline model nog niet geïnstalleerd"), QStringLiteral("Offline model not installed yet")));
    if (!modelOffer_) {
        finish(QString(), QString(), statusLine_);
        return;
    }
    offerOpen_ = true;
    modelOffer_([weak = std::weak_ptr<Dictation*>(self_), cfg](bool downloaded) {
        const auto self = weak.lock();
        if (!self) return;
        Dictation& d = **self;
        d.offerOpen_ = false;
        if (!downloaded) {
            const QString kept =
                t(QStringLiteral("Opname bewaard - kies 'Laatste opname opnieuw transcriberen' in het menu"),
                  QStringLiteral("Recording kept - choose 'Transcribe last recording again' in the menu"));
            d.showStatus(kept);
            d.finish(QString(), QString(), kept);
            Q_EMIT d.notice(kept, kFailureMessageSeconds);
            return;
        }
        // The same job goes on under the watchdog armed for it: no new number.
        d.set(DictationState::Transcribing, t(QStringLiteral("Transcriberen…"), QStringLiteral("Transcribing…")));
        d.runLocal(cfg);
    });
}

void Dictation::reportMissingEngine() {
    set(DictationState::Idle, t(QStringLiteral("Offline dicteren heeft whisper-cli nodig"),
                                QStringLiteral("Offline dictation needs whisper-cli")));
    const QString folders = engines_.localEngineFolders.join(QStringLiteral(", "));
    appLog(QStringLiteral("whisper-cli niet gevonden in: ") + folders);
    finish(QString(), QString(), statusLine_);
    Q_EMIT notice(t(QStringLiteral("Offline dicteren heeft whisper-cli nodig. Talvo zoekt het in: ") + folders +
                        QStringLiteral("."),
                    QStringLiteral("Offline dictation needs whisper-cli. Talvo looks for it in: ") + folders +
                        QStringLiteral(".")),
                  kNoLocalEngineMessageSeconds);
}

void Dictation::handleLocal(const TextResult& result, const std::optional<CloudFailure>& cloudFailure) {
    kept_.temporary.reset();  // used: a temporary copy goes once the run is done with it
    if (const auto* error = std::get_if<Error>(&result)) {
        set(DictationState::Idle, statusLine_);
        appLog(QStringLiteral("Lokale transcriptie mislukt: ") + error->localizedDescription);
        const FailureCause local = failureCause(*error, QString());
        // The cloud's failure is what the user meets first; the fallback's comes second.
        if (cloudFailure) {
            const FailureCause cloud = failureCause(cloudFailure->error, cloudFailure->provider);
            finish(QString(), QString(), cloud.text);
            flashError(cloud.text);
            if (cloud.needsUser || local.needsUser) Q_EMIT notice(failureNotice(cloud, local), kFailureMessageSeconds);
            return;
        }
        finish(QString(), QString(), local.text);
        flashError(local.text);
        if (local.needsUser) Q_EMIT notice(failureNotice(local, std::nullopt), kFailureMessageSeconds);
        return;
    }
    deliver(std::get<QString>(result), localLabel_);
}

bool Dictation::awaits(std::int64_t job) const {
    if (state_ == DictationState::Transcribing && job_ == job) return true;
    // The watchdog gave up on it and said so, or a newer dictation runs: pasting it now
    // would put old text into whatever has the focus, and replace a status the user trusts.
    appLog(QStringLiteral("Laat resultaat van een afgebroken transcriptie genegeerd"));
    return false;
}

void Dictation::watchdogFired(std::int64_t job) {
    if (state_ != DictationState::Transcribing || job_ != job) return;
    set(DictationState::Idle, statusLine_);
    appLog(QStringLiteral("WAAKHOND: transcriptie hing, app vrijgegeven"));
    finish(QString(), QString(),
           t(QStringLiteral("Transcriptie duurde te lang en is afgebroken"),
             QStringLiteral("Transcription took too long and was aborted")));
    flashError(
        t(QStringLiteral("Transcriptie duurde te lang en is afgebroken - opname is bewaard als laatste-opname.wav"),
          QStringLiteral("Transcription took too long and was aborted - the recording is saved as "
                         "laatste-opname.wav")));
}

void Dictation::deliver(const QString& text, const QString& engine) {
    // The vocabulary as saved now, not as it was when the recording started.
    const Config& cfg = settings_.config();
    set(DictationState::Idle, delivery_.deliver(text, engine, cfg.vocabulary, cfg.pasteChords, cfg.restoreClipboard));
    finish(text, engine, QString());
}

void Dictation::finish(const QString& text, const QString& engine, const QString& error) {
    // Once per job: the watchdog may have announced it already.
    if (!unfinished_) return;
    unfinished_ = false;
    if (const auto watchdog = std::exchange(watchdog_, nullptr)) watchdog->cancel();
    FinishedDictation done;
    // Joined here, once the text is in: the history wants one file's bytes.
    done.wav = std::exchange(currentWav_, ByteChunks()).joined();
    done.entry.time = currentTime_;
    done.entry.duration = currentDuration_;
    done.entry.text = text;
    done.entry.engine = engine;
    done.entry.error = error;
    Q_EMIT finished(done);
}

void Dictation::pasteAgain() {
    const Config& cfg = settings_.config();
    if (const auto line = delivery_.pasteAgain(cfg.pasteChords, cfg.restoreClipboard)) showStatus(*line);
}

void Dictation::pasteText(const QString& text) {
    const Config& cfg = settings_.config();
    if (const auto line = delivery_.pasteText(text, cfg.pasteChords, cfg.restoreClipboard)) showStatus(*line);
    Q_EMIT changed();
}

}  // namespace talvo
