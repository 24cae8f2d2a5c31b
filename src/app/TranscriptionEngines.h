#pragma once

#include "base/Error.h"
#include "base/Paths.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace talvo {

class ApiSession;
struct Config;

// The engines a dictation can use and where the blocking one runs. The application uses
// the real ones; tests put in their own.
struct TranscriptionEngines {
    using Completion = std::function<void(TextResult)>;

    // Sends the WAV bytes; calls the completion once, on another thread.
    std::function<void(const QByteArray& wav, const Config& cfg, Completion completion)> cloud;
    // Blocks until whisper-cli is done with the file.
    std::function<TextResult(const QString& wavPath, const Config& cfg)> local;
    std::function<bool()> localModelReady;
    // Runs work off the main thread.
    std::function<void(std::function<void()> work)> background;

    // The cloud requests go out on session, which must outlive the engines.
    static TranscriptionEngines real(const Paths& paths, ApiSession& session);
};

}  // namespace talvo
