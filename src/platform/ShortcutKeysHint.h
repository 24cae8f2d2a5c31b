#pragma once

#include "platform/ShortcutChoice.h"

#include <QString>

namespace talvo {

// For the hotkey menu and the key capture on Wayland: which keys the mechanism can bind on
// this desktop and what the user must do, in the interface language. Empty on X11, where
// every key is heard.
QString shortcutKeysHint(ShortcutMechanism mechanism);

}  // namespace talvo
