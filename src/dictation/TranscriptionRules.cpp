#include "dictation/TranscriptionRules.h"

#include "config/Config.h"

#include <algorithm>

namespace talvo {

RecordingCheck checkRecording(double duration, float peak) {
    if (duration < 0.4) return RecordingCheck::TooShort;
    if (peak < 0.01f) return RecordingCheck::NoSignal;
    if (peak < 0.18f) return RecordingCheck::Silence;
    return RecordingCheck::Accepted;
}

EnginePath chooseEngine(const Config& cfg) {
    if (cfg.engine == QLatin1String("openai")) return EnginePath::Cloud;
    if (cfg.engine == QLatin1String("auto") && !cfg.apiKey.isEmpty()) return EnginePath::Cloud;
    return EnginePath::Local;
}

bool isSuspiciousCloudResult(double duration, qsizetype characters) {
    const double rate = static_cast<double>(characters) / std::max(duration, 1.0);
    return duration > 10.0 && rate < 3.0;
}

}  // namespace talvo
