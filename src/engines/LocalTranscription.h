#pragma once

#include "base/Error.h"
#include "base/Paths.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace talvo {

struct Config;

// How long whisper-cli may run before it is stopped.
inline constexpr std::chrono::seconds kWhisperTimeout{180};
// The most output whisper-cli may give: hours of speech are well under a megabyte, so
// more is a program gone wrong, and it is stopped instead of being read into memory.
inline constexpr qsizetype kWhisperMaxOutputBytes = 4 * 1024 * 1024;

// Runs whisper-cli on one WAV recording with the offline model and returns its text.
// Blocks until the program has ended (at most about the time-out); call it off the main
// thread. Of the configuration the language and the model's name are used; the models
// folder and the data folder's whisper-cli come from paths.
TextResult transcribeLocal(const QString& wavPath, const Config& cfg, const Paths& paths);

// The same with another time-out and grace period before a kill, another resources
// folder to look for whisper-cli in and another smallest whole model (tests; 0: the
// chosen model's own).
TextResult transcribeLocal(const QString& wavPath, const Config& cfg, const Paths& paths,
                           std::chrono::milliseconds timeout, std::chrono::milliseconds killGrace,
                           const QString& resources, std::int64_t minimumModelBytes);

// The transcript from whisper-cli's output: its non-blank lines, trimmed, joined by one
// space; output that is not UTF-8 gives an empty text.
QString whisperOutputText(const QByteArray& output);

}  // namespace talvo
