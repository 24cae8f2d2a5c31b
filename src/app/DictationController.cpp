// The dictation controller: start, stop and cancel a recording. Empty until the
// controller lands; hotkey detection posts these.
#include "app/AppDelegate.h"

namespace talvo {

void AppDelegate::toggle() {}
void AppDelegate::cancelRecording() {}

}  // namespace talvo
