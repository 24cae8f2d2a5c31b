#pragma once

#include "base/Error.h"

#include <QString>

#include <chrono>

namespace talvo {

struct Config;

// How long whisper-cli may run before it is stopped.
inline constexpr std::chrono::seconds kWhisperTimeout{180};

// Runs whisper-cli on one WAV recording with the offline model and returns its text.
// Blocks until the program has ended (at most about the time-out); call it off the main
// thread. Of the configuration only the language is used.
TextResult transcribeLocal(const QString& wavPath, const Config& cfg);

// The same with another time-out and grace period before a kill (tests).
TextResult transcribeLocal(const QString& wavPath, const Config& cfg, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds killGrace);

// The transcript from whisper-cli's output: its non-blank lines, trimmed, joined by one
// space; output that is not UTF-8 gives an empty text.
QString whisperOutputText(const QByteArray& output);

}  // namespace talvo
