// The recorder's side of the recording HUD.
#include "app/AppDelegate.h"
#include "ui/RecordingHUD.h"

namespace talvo {

void AppDelegate::connectLevelMeter() {
    // The handler belongs to the recorder, which belongs to the delegate, and the recorder
    // drops level posts that arrive after it is gone: the callback can never reach a
    // delegate that no longer exists, so it needs no weak reference of its own.
    recorder.levelHandler = [this](float level) { hud->push(level); };
}

bool AppDelegate::recorderIsRecording() const { return recorder.isRecording(); }

}  // namespace talvo
