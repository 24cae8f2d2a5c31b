#pragma once

#include "ManualMainQueue.h"

#include "audio/Recorder.h"

#include <optional>
#include <string>

namespace talvo::test {

// Starts `recorder` and runs the queue until the microphone has answered (a real sound
// server answers on its own schedule): nothing once it records, else the error.
inline std::optional<Error> startRecorder(Recorder& recorder, ManualMainQueue& queue, const std::string& source = {},
                                          double seconds = 30) {
    bool answered = false;
    std::optional<Error> result;
    recorder.start(source, [&](std::optional<Error> error) {
        answered = true;
        result = std::move(error);
    });
    if (!queue.runUntil([&] { return answered; }, seconds)) {
        return Error::talvo(-1, QStringLiteral("the microphone did not answer"));
    }
    return result;
}

}  // namespace talvo::test
