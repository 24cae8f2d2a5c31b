#include "dictation/DictationState.h"

namespace talvo {

QString iconName(DictationState state) {
    switch (state) {
        case DictationState::Recording: return QStringLiteral("waveform");
        case DictationState::Transcribing: return QStringLiteral("hourglass");
        case DictationState::CapturingHotkey: return QStringLiteral("keyboard");
        case DictationState::Idle: break;
    }
    return QStringLiteral("mic");
}

}  // namespace talvo
