#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace talvo {

// The main volume of the system's output devices, on a 0...1 scale. Nothing here waits
// for the sound server: a read answers later on the main queue, writes are carried out
// in the background in the order given, and a write still waiting is replaced by a later
// one, so a server that was slow gets only the latest value. Failures read as absent
// values. Main-thread only.
class OutputVolume {
public:
    using DeviceId = std::uint32_t;
    struct Reading {
        DeviceId device;
        float volume;
    };
    using ReadHandler = std::function<void(std::optional<Reading>)>;

    virtual ~OutputVolume() = default;

    // The volume of `device`, or of the default device when none is named; absent when
    // there is no such device, it has no volume or the server does not answer. `done` runs
    // on the main queue after read() has returned; a read still open when the object goes
    // is never answered.
    virtual void read(std::optional<DeviceId> device, ReadHandler done) = 0;
    // Sets a device's volume.
    virtual void write(DeviceId device, float value) = 0;
    // Waits at most `seconds` until every write asked for so far has been carried out:
    // for quitting, when there is no later. False when one failed or the time ran out.
    virtual bool flush(double seconds) = 0;
};

}  // namespace talvo
