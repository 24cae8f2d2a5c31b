// Menu actions that belong to features still to come (dictation, delivery, hotkey
// capture, the Settings and About windows). Their items are in the menu already and do
// nothing yet; each feature replaces its body here when it lands.
#include "app/AppDelegate.h"

namespace talvo {

void AppDelegate::menuToggle() {}           // later: start or stop a recording

}  // namespace talvo
