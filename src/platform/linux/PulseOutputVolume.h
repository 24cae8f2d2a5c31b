#pragma once

#include "platform/OutputVolume.h"
#include "platform/linux/PulseConnection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

class MainQueue;

// The default PulseAudio sink as the output device (its index as the device id); its
// volume is the average of its channels as a fraction of the normal volume. A thread of
// its own owns the connection and makes every call to the server, each within the
// deadline; a lost or hung server is reconnected on the next call. A write no server
// answered is tried again, every second for up to two minutes, until it goes
// through or a later one replaces it: the volume the user is owed still arrives once a
// hung server answers again.
class PulseOutputVolume final : public OutputVolume {
public:
    explicit PulseOutputVolume(MainQueue& mainQueue, double deadlineSeconds = PulseConnection::kDeadlineSeconds);
    // Calls off whatever the server is being waited for and joins the thread; open reads
    // are not answered.
    ~PulseOutputVolume() override;
    PulseOutputVolume(const PulseOutputVolume&) = delete;
    PulseOutputVolume& operator=(const PulseOutputVolume&) = delete;

    void read(std::optional<DeviceId> device, ReadHandler done) override;
    void write(DeviceId device, float value) override;
    bool flush(double seconds) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Write {
        DeviceId device;
        float value;
    };
    struct Read {
        std::optional<DeviceId> device;
        ReadHandler done;
    };

    void run();
    // On the thread: one pass over a waiting write, then the reads.
    void carryOutWrite(std::unique_lock<std::mutex>& lock);
    void answerReads(std::unique_lock<std::mutex>& lock);
    // On the thread, without mutex_: the connection, made afresh when the last one died
    // or ran out of time; null when no server answers.
    PulseConnection* connection();
    void dropConnection();
    std::optional<Reading> fetch(std::optional<DeviceId> device);
    enum class Outcome { Done, Refused, Unanswered };
    Outcome store(const Write& write);

    MainQueue& mainQueue_;
    double deadlineSeconds_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::optional<Write> write_;  // the latest write not yet carried out
    std::optional<Clock::time_point> retryAt_;
    std::optional<Clock::time_point> failingSince_;
    std::vector<Read> reads_;
    bool writing_ = false;
    bool lastWriteDone_ = true;
    bool stopping_ = false;
    // The thread's connection, for the destructor to call its waits off.
    PulseConnection* current_ = nullptr;

    // The thread's own.
    std::unique_ptr<PulseConnection> connection_;
    bool hung_ = false;  // the last call ran out of time

    std::thread thread_;
};

}  // namespace talvo
