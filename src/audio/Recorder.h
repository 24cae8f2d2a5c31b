#pragma once

#include "base/ByteChunks.h"
#include "base/Error.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

class AudioInput;
class MainQueue;

// Captures a microphone (the default unless one is chosen) and converts it on the fly to 16 kHz mono signed
// 16-bit little-endian PCM (32000 bytes per second), measuring the level of every block.
// start(), stop(), peakLevel(), isRecording() and levelHandler belong to the main thread;
// blocks arrive on the audio thread.
class Recorder {
public:
    static constexpr double kOutputRate = 16000.0;

    Recorder(AudioInput& input, MainQueue& mainQueue);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Begins a recording from the microphone named `source` (empty: the system default),
    // returning at once: isRecording() from now on. `started` is called later on the main
    // thread, unless the recording was stopped first: with nothing once the microphone
    // runs, or with the error that ended the recording. Error 1: no microphone (or no
    // access); error 2: no converter; otherwise the sound system's own error.
    void start(const std::string& source, std::function<void(std::optional<Error>)> started);
    // The microphone that started found the chosen one missing and records the default.
    bool recordsDefaultInstead() const { return defaultInstead_; }
    // Ends the recording now and hands over everything converted since start(), the
    // resampler's last samples included (not what the sound system still holds: finish()
    // waits for that). A finish() under way ends here: its `done` is dropped.
    QByteArray stop();
    // The same without joining them: the recorded pieces move out as they are.
    ByteChunks stopChunks();
    // Ends the recording once the microphone has delivered its last moments, returning at
    // once: isRecording() is false from now on, isFinishing() until `done` gets, on the
    // main thread, everything stopChunks() would give then. A start() or stop() meanwhile
    // drops it.
    void finish(std::function<void(ByteChunks)> done);
    bool isFinishing() const { return attempt_ && !isRecording_; }
    // The highest level since the last start(); still valid after stop().
    float peakLevel() const;
    bool isRecording() const { return isRecording_; }

    // Receives each block's level (0...1) on the main thread.
    std::function<void(float)> levelHandler;

    // Loudness of one block: RMS of the first channel in dBFS, mapped linearly from
    // -50 dB (0) to 0 dB (1). `stride` is the number of interleaved channels.
    static float level(const float* samples, std::size_t frames, std::size_t stride);
    // Room for one converted block: the resampled frame count plus some slack.
    static std::size_t outputCapacity(double inputRate, std::size_t frames);

private:
    struct Conversion;
    // The bytes of the first chunk of recorded PCM (about 2 s) and of the largest (about 33 s).
    static constexpr qsizetype kFirstChunkBytes = 64 * 1024;
    static constexpr qsizetype kChunkBytes = 1 << 20;

    void append(Conversion& conversion, const float* samples, std::size_t frames);
    // Resamples mono frames into the recording; null frames: the end, the tail comes out.
    void convert(Conversion& conversion, const float* mono, std::size_t frames);
    void keep(std::int16_t* samples, std::size_t count);

    AudioInput& input_;
    MainQueue& mainQueue_;
    // Level posts run after the audio thread let go; they check this before touching us.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The recording under way: its resampler, made on the audio side once the format is
    // known; a start's late answer is heard only while it is still the current one.
    struct Attempt;
    std::shared_ptr<Attempt> attempt_;

    mutable std::mutex lock_;  // guards chunks_ and peak_
    std::vector<QByteArray> chunks_;
    float peak_ = 0;

    bool isRecording_ = false;
    bool defaultInstead_ = false;
};

}  // namespace talvo
