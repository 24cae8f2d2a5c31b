#pragma once

#include <QString>

namespace talvo {

// Where a dictation stands. Capturing a new hotkey holds dictation off, so it is a state
// of its own.
enum class DictationState { Idle, Recording, Transcribing, CapturingHotkey };

// The status-area image that shows the state ("mic", "waveform", "hourglass", "keyboard").
QString iconName(DictationState state);

}  // namespace talvo
