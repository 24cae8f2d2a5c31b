#pragma once

#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

// The format in which the microphone delivers: interleaved 32-bit float samples. A rate
// of 0 or no channels means there is no usable microphone.
struct InputFormat {
    double sampleRate = 0;
    std::uint32_t channels = 0;
    // The chosen microphone was not there and the system default was opened in its place.
    bool defaultInstead = false;
};

// A microphone the user can choose: the sound system's name for it and what it calls it.
struct AudioSource {
    std::string name;
    std::string description;
    bool operator==(const AudioSource&) const = default;
};

// The microphone (the system default or a chosen one), delivering blocks of float
// samples on its own thread. All calls are main-thread only.
class AudioInput {
public:
    // `samples` holds frames × channels interleaved values of the format the FormatHandler
    // was given.
    using BlockHandler = std::function<void(const float* samples, std::size_t frames)>;
    // Told the microphone's native format before the first block, on the audio side; the
    // receiver readies itself for it or refuses it with an error, which ends the start.
    // A rate of 0 or no channels: no server, no microphone or no access.
    using FormatHandler = std::function<std::optional<Error>(const InputFormat& format)>;
    // Called once on the audio side (any thread, possibly before start() returns): nothing
    // when capture runs, else why it could not begin.
    using StartHandler = std::function<void(std::optional<Error> error)>;

    virtual ~AudioInput() = default;

    // Starts capture from the microphone named `source` (empty: the system default; a name
    // that is not there: the default, said in the format's defaultInstead), replacing any
    // earlier capture. Returns at once: the sound system is reached on the audio side,
    // within a deadline. Blocks then arrive on the audio thread, one at a time, until
    // stop(). An error of the sound system is passed on through onStarted.
    virtual void start(const std::string& source, FormatHandler onFormat, BlockHandler onBlock,
                       StartHandler onStarted) = 0;

    // Ends capture, a start still under way included (it gives up at once); once it
    // returns, no handler of start() is called again. The block being assembled is
    // handed on first; what the sound system still holds is not waited for. Harmless
    // when idle; a finish() under way ends here too, and its `finished` is dropped.
    virtual void stop() = 0;

    // Ends capture once what the sound system still holds of the recording up to now has
    // arrived, returning at once: the last blocks, the partial one included, arrive on
    // the audio side meanwhile, and then `finished` is called on the main thread, once,
    // after the last of them. A server that stalls or goes away ends the wait within a
    // limit, with what came. A stop() or start() meanwhile ends it at once instead.
    virtual void finish(std::function<void()> finished) = 0;

    // Called on the main thread when, during a capture, the microphone goes away, the
    // default microphone changes while the default is recorded, or the sound system is
    // lost. The capture is then dead or
    // on the wrong device; the handler decides what to do with the recording.
    virtual void setDeviceChangeHandler(std::function<void()> handler) = 0;

    // The microphones there are now, monitors of outputs left out, handed to `done` on the
    // main thread later (an empty list when the sound system does not answer). The main
    // thread never waits for the sound system here. `done` is dropped, uncalled, if this
    // input goes first.
    virtual void listSources(std::function<void(std::vector<AudioSource>)> done) = 0;
};

}  // namespace talvo
