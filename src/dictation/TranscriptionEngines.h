#pragma once

#include "base/ByteChunks.h"
#include "base/Error.h"
#include "base/Paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace talvo {

class ApiSession;
struct Config;

// The engines a dictation can use and where the blocking one runs. The application uses
// the real ones; tests put in their own.
struct TranscriptionEngines {
    using Completion = std::function<void(TextResult)>;

    // Sends the WAV bytes; calls the completion once, on another thread.
    std::function<void(const ByteChunks& wav, const Config& cfg, Completion completion)> cloud;
    // Blocks until whisper-cli is done with the file.
    std::function<TextResult(const QString& wavPath, const Config& cfg)> local;
    // True when the model the configuration chooses is in place.
    std::function<bool(const Config& cfg)> localModelReady;
    // True when there is a whisper-cli to run: only then is the model worth offering.
    std::function<bool()> localEngineAvailable;
    // Where whisper-cli is looked for, named to the user when there is none.
    QStringList localEngineFolders;
    // Runs work off the main thread.
    std::function<void(std::function<void()> work)> background;
    // Ends the work under way before the main queue goes: stops the programs it runs and
    // waits for its threads; later work is dropped. Empty: nothing to stop.
    std::function<void()> stop;

    // The cloud services through the session, whisper-cli with the model in paths.
    static TranscriptionEngines real(ApiSession& session, const Paths& paths);
    // The same with whisper-cli looked for in another resources folder (tests).
    static TranscriptionEngines real(ApiSession& session, const Paths& paths, const QString& resources);
};

}  // namespace talvo
