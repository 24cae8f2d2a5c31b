#include "app/AppDelegate.h"

#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Config.h"
#include "hotkeys/HotkeyOption.h"
#include "ui/MessageHUD.h"
#include "ui/RecordingHUD.h"

namespace talvo {

void AppDelegate::flashError(const QString& message) {
    playSound(QStringLiteral("Basso"), 0.5f);
    statusLine = QStringLiteral("⚠️ ") + message;
    buildMenu();
}

void AppDelegate::toggle() {
    if (busy || capturing) return;
    if (recorder.isRecording()) {
        finishRecording();
    } else {
        startRecording();
    }
}

void AppDelegate::menuToggle() { toggle(); }

void AppDelegate::startRecording() {
    if (const auto error = recorder.start()) {
        flashError(t(QStringLiteral("Microfoon: "), QStringLiteral("Microphone: ")) + error->localizedDescription);
        return;
    }
    playSound(QStringLiteral("Pop"), 0.15f);
    const Config& cfg = settings.config();
    if (cfg.duckEnabled) ducker.duck(static_cast<float>(cfg.duckVolume));
    hud->show();
    setIcon(QStringLiteral("waveform"));
    const QString label = currentHotkey(settings.config()).label();
    statusLine = t(QStringLiteral("Opnemen… ") + label + QStringLiteral(" = stop, Esc = annuleren"),
                   QStringLiteral("Recording… ") + label + QStringLiteral(" = stop, Esc = cancel"));
    buildMenu();
}

void AppDelegate::cancelRecording() {
    recorder.stop();
    hud->hide();
    ducker.restore();
    playSound(QStringLiteral("Basso"), 0.2f);
    setIcon(QStringLiteral("mic"));
    statusLine = t(QStringLiteral("Opname geannuleerd"), QStringLiteral("Recording cancelled"));
    buildMenu();
}

void AppDelegate::audioDeviceChanged() {
    if (!recorder.isRecording()) return;
    appLog(QStringLiteral("Audio-apparaat gewisseld tijdens opname - opname gestopt"));
    cancelRecording();
    statusLine = t(QStringLiteral("Audio-apparaat gewisseld - opname gestopt"),
                   QStringLiteral("Audio device changed - recording stopped"));
    msgHud->show(t(QStringLiteral("Je microfoon of audio-apparaat is gewisseld tijdens de opname. De opname is "
                                  "gestopt - druk op de sneltoets om opnieuw te beginnen."),
                   QStringLiteral("Your microphone or audio device changed during recording. Recording stopped - "
                                  "press the hotkey to start again.")),
                 5.0);
    buildMenu();
}

}  // namespace talvo
