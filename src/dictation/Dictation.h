#pragma once

#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "base/Error.h"
#include "base/Paths.h"
#include "base/SerialQueue.h"
#include "config/Keychain.h"
#include "dictation/Delivery.h"
#include "dictation/DictationState.h"
#include "dictation/FailureCause.h"
#include "dictation/History.h"
#include "dictation/KeptRecording.h"
#include "dictation/TranscriptionEngines.h"
#include "platform/MainQueue.h"
#include "platform/PlatformServices.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

struct Config;
class Settings;

// The status line of a dictation that waits for the hotkey.
QString readyStatusLine();

// A dictation that came to an end, with its text or its error: what the history keeps.
struct FinishedDictation {
    QByteArray wav;
    HistoryEntry entry;  // without an id
};

// One dictation at a time, from the hotkey press to the pasted text: owns the recorder,
// the ducking, the engines' use, the watchdog and the last text, and the state and status
// line that the tray, the menu and the panels show. Every change is announced through
// changed(); nothing else writes the status line but through showStatus/flashError.
// Main thread only.
class Dictation final : public QObject {
    Q_OBJECT
public:
    // How a dictation that needs the offline model asks for it; done(true) once it is in
    // place, done(false) when the user declines.
    using ModelOffer = std::function<void(std::function<void(bool)> done)>;

    static constexpr double kWatchdogSeconds = 120.0;
    static constexpr double kNoSignalMessageSeconds = 6.0;
    static constexpr double kDeviceChangeMessageSeconds = 5.0;
    static constexpr double kFailureMessageSeconds = 8.0;
    static constexpr double kNoLocalEngineMessageSeconds = 8.0;
    // In the auto hotkey mode a press released sooner is a tap (toggle), a longer one a
    // hold (records until the release).
    static constexpr double kTapSeconds = 0.3;

    Dictation(PlatformServices services, Settings& settings, TranscriptionEngines engines, Paths paths,
              QObject* parent = nullptr);
    // Puts the user's music volume back at once if a recording had ducked it.
    ~Dictation() override;

    DictationState state() const { return state_; }
    bool isRecording() const { return state_ == DictationState::Recording; }
    const QString& statusLine() const { return statusLine_; }
    // The last text pasted; empty before the first.
    const QString& lastText() const { return delivery_.lastText(); }

    void setModelOffer(ModelOffer offer) { modelOffer_ = std::move(offer); }

    // The hotkey and the menu: starts a recording, or stops it and transcribes. Ignored
    // while a transcription runs or a hotkey is being captured.
    void toggle();
    // The hotkey going down and coming up, from whichever source reports them; what they
    // do follows the hotkey mode of the moment (toggle, hold, auto). A source that reports
    // no releases suits only the toggle mode.
    void hotkeyPressed();
    void hotkeyReleased();
    // Escape: drops the recording under way, if any, also while its end still comes in.
    void cancel();
    // Whether cancel() would drop a recording now.
    bool cancellable() const { return isRecording() || recorder_.isFinishing(); }
    // The microphone changed under a recording: it is dropped and the user told.
    void audioDeviceChanged();
    void pasteAgain();
    // Runs the engines again on the last recording kept (Paths::lastRecording), as if it
    // had just been made. Ignored unless idle.
    void transcribeLastRecording();
    // Whether there is a last recording to transcribe again.
    bool hasLastRecording() const;
    // Runs the current engines on a kept WAV (one of the history's); the result is a new
    // finished dictation. Ignored unless idle.
    void transcribeRecording(const QString& wavPath);
    // Puts a text of before on the clipboard and pastes it, as paste-again does with the last.
    void pasteText(const QString& text);
    // Quitting: music ducked by a recording in progress gets its volume back now.
    void restoreVolume();

    // Capturing a new hotkey holds dictation off; begin fails unless idle.
    bool beginCapture();
    void endCapture();

    // A status line from elsewhere (menu actions, settings, the key monitor).
    void showStatus(const QString& line);
    // "Basso", and the message after a warning sign in the status line.
    void flashError(const QString& message);

Q_SIGNALS:
    // The state, the status line or the last text changed.
    void changed();
    // A message for the message panel, hidden after `seconds`.
    void notice(const QString& text, double seconds);
    // The live level of the recording (0...1).
    void level(float value);
    // A press was refused because the model offer still waits for an answer: its window
    // belongs in front.
    void offerWaiting();
    // A transcription ended, with a text or with its error (a recording too short or
    // silent never gets this far).
    void finished(const FinishedDictation& dictation);

private:
    void set(DictationState state, const QString& line);
    void startRecording(bool held = false);
    // The recorder's answer to the start: the microphone runs, or it failed with `error`.
    void microphoneStarted(const std::optional<Error>& error, bool held, const QString& microphone);
    QString recordingStatusLine(bool held, bool defaultInstead) const;
    void finishRecording();
    // The stopped recording, its last moments included: on to the checks and the engines.
    void recordingFinished(ByteChunks pcm);
    // At the end: a recording stopped but not yet handed over is kept on disk.
    void keepUnfinishedRecording();
    // From the saved recording on: engine choice, fallback, cross-check, delivery, under
    // the watchdog armed for `job`.
    // `fresh`: a new recording, kept as laatste-opname.wav on the way.
    void transcribe(const ByteChunks& wav, double duration, std::int64_t job, bool fresh);
    void keep(const ByteChunks& wav);
    // The same once the key is known; `keyring` says how the secret store answered.
    void transcribeWith(const ByteChunks& wav, double duration, const Config& cfg, KeyringState keyring, bool fresh);
    // The cloud's failure, kept while the local engine takes over: it is the cause shown
    // when that fails too.
    struct CloudFailure {
        Error error;
        QString provider;
    };
    void runLocal(const Config& cfg, std::optional<CloudFailure> cloudFailure = std::nullopt);
    void handleCloud(const TextResult& result, double duration, const Config& cfg);
    void crossCheck(const QString& cloudText, const Config& cfg);
    void handleCrossCheck(const TextResult& localResult, const QString& cloudText, const Config& cfg);
    void offerMissingModel(const Config& cfg);
    void reportMissingEngine();
    void handleLocal(const TextResult& result, const std::optional<CloudFailure>& cloudFailure);
    void watchdogFired(std::int64_t token);
    // While the model offer waits for its answer, no new recording or transcription may
    // begin: says so and true.
    bool refusedForOffer();
    // Whether an engine's answer for `job` is still wanted: false once the watchdog has
    // given up on it or another job has begun.
    bool awaits(std::int64_t job) const;
    void deliver(const QString& text, const QString& engine);
    // Announces the transcription under way as finished, once.
    void finish(const QString& text, const QString& engine, const QString& error);
    void playSound(const char* name, float volume);

    PlatformServices services_;
    Settings& settings_;
    TranscriptionEngines engines_;
    Paths paths_;
    Recorder recorder_;
    VolumeDucker ducker_;
    Delivery delivery_;
    ModelOffer modelOffer_;
    // The offer was made and has not been answered.
    bool offerOpen_ = false;

    DictationState state_ = DictationState::Idle;
    QString statusLine_;
    // A recording started by a hotkey press still held; holdStops_: its release stops it
    // (hold mode, or auto mode once kTapSeconds have passed).
    bool held_ = false;
    bool holdStops_ = false;
    std::shared_ptr<TimerHandle> tapTimer_;
    // Each transcription's number: the watchdog acts only on the one it was armed for.
    std::int64_t job_ = 0;
    // The recording being transcribed: its WAV and when it was made, announced once
    // through finished(); kept_: where the local engine finds it.
    ByteChunks currentWav_;
    // The running transcription's watchdog, ended once it is done rather than left to fire.
    std::shared_ptr<TimerHandle> watchdog_;
    QDateTime currentTime_;
    double currentDuration_ = 0;
    bool unfinished_ = false;
    KeptRecording kept_;
    // The recording on its way to disk (a write and its sync can take long on a busy
    // disk): the local engine's thread waits for it; the main thread hears of it later.
    struct KeepJob;
    std::shared_ptr<KeepJob> keeping_;
    void kept(const std::shared_ptr<KeepJob>& job);
    // How the local engine's text is credited in the status line of this job.
    QString localLabel_;

    // Posted results check it on the main thread, so none reaches a destroyed dictation.
    std::shared_ptr<Dictation*> self_ = std::make_shared<Dictation*>(this);
    // Last, so that it goes first: a write under way is finished before the rest goes.
    SerialQueue writer_{"recording-writer"};
};

}  // namespace talvo
