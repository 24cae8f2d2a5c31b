#pragma once

#include "platform/PasteChord.h"

#include <QStringList>

namespace talvo {

// The chord that pastes in the program whose window class is windowClass (its names, as
// KeySynthesizer::focusedWindowClass gives them). The user's own table comes first, then
// the terminal emulators Talvo knows; Ctrl+V for everything else. Names match in any case.
PasteChord pasteChordFor(const QStringList& windowClass, const PasteChords& userChords);

}  // namespace talvo
