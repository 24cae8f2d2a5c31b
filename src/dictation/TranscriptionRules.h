#pragma once

#include <QString>

namespace talvo {

struct Config;

inline constexpr double kPcmBytesPerSecond = 32000.0;  // 16 kHz mono s16

// What a stopped recording is good for.
enum class RecordingCheck { TooShort, NoSignal, Silence, Accepted };
RecordingCheck checkRecording(double duration, float peak);

enum class EnginePath { Cloud, Local };
EnginePath chooseEngine(const Config& cfg);

// A cloud text this short for a long recording probably lost words.
bool isSuspiciousCloudResult(double duration, qsizetype characters);

}  // namespace talvo
