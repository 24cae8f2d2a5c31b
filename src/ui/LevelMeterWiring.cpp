// The recorder's side of the recording HUD.
#include "app/AppDelegate.h"
#include "ui/RecordingHUD.h"

namespace talvo {

// later: once the delegate owns its recorder, install its levelHandler here: a callback
// holding the delegate weakly (weakSelf()) that passes each level to hud->push().
void AppDelegate::connectLevelMeter() {}

// later: the recorder's isRecording().
bool AppDelegate::recorderIsRecording() const { return false; }

}  // namespace talvo
