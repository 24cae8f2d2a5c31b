// Cost of one captured block in the recorder: level, downmix, 48 kHz stereo to 16 kHz
// mono conversion and the append. Printed as a real-time factor: seconds of audio
// handled per second of CPU time.
#include "audio/Recorder.h"
#include "platform/AudioInput.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace talvo;

// Level posts are made and dropped; what they cost the audio thread is the post itself.
class DroppingQueue final : public MainQueue {
public:
    void post(std::function<void()> fn) override { benchmark::DoNotOptimize(fn); }
    std::shared_ptr<TimerHandle> after(double, std::function<void()>) override { return nullptr; }
    std::shared_ptr<TimerHandle> every(double, std::function<void()>) override { return nullptr; }
};

class StereoInput final : public AudioInput {
public:
    void start(const std::string&, FormatHandler onFormat, BlockHandler onBlock, StartHandler onStarted) override {
        std::optional<Error> error = onFormat({48000, 2});
        if (!error) handler = std::move(onBlock);
        onStarted(error);
    }
    void stop() override { handler = nullptr; }
    void finish(std::function<void()> finished) override {
        handler = nullptr;
        finished();
    }
    void setDeviceChangeHandler(std::function<void()>) override {}
    void listSources(std::function<void(std::vector<AudioSource>)>) override {}
    BlockHandler handler;
};

void BM_RecorderAppend48kStereo(benchmark::State& state) {
    constexpr std::size_t kFrames = 4096;
    constexpr double kRate = 48000;
    std::vector<float> block(kFrames * 2);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const auto s = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / kRate));
        block[2 * i] = s;
        block[2 * i + 1] = 0.5f * s;
    }

    DroppingQueue queue;
    StereoInput input;
    Recorder recorder(input, queue);
    recorder.start({}, nullptr);
    if (!input.handler) {
        state.SkipWithError("recorder did not start");
        return;
    }
    std::int64_t blocks = 0;
    for (auto _ : state) {
        input.handler(block.data(), kFrames);
        // A recording of about a minute and a half, then a fresh one, as in real use.
        if (++blocks % 1000 == 0) {
            state.PauseTiming();
            benchmark::DoNotOptimize(recorder.stop());
            recorder.start({}, nullptr);
            state.ResumeTiming();
        }
    }
    recorder.stop();
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecorderAppend48kStereo)->Unit(benchmark::kMicrosecond);

// One hour of 48 kHz stereo in 4096-frame blocks, as one recording: the slowest block
// (what the audio thread can stall on) beside the median one, so growth of the stored
// recording shows as a gap between the two.
void BM_RecorderHourLongestBlock(benchmark::State& state) {
    constexpr std::size_t kFrames = 4096;
    constexpr double kRate = 48000;
    const std::vector<float> block(kFrames * 2, 0.25f);
    const auto blocks = static_cast<std::size_t>(3600 * kRate / kFrames);
    for (auto _ : state) {
        DroppingQueue queue;
        StereoInput input;
        Recorder recorder(input, queue);
        recorder.start({}, nullptr);
        if (!input.handler) {
            state.SkipWithError("recorder did not start");
            return;
        }
        std::vector<double> micros(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            const auto begin = std::chrono::steady_clock::now();
            input.handler(block.data(), kFrames);
            micros[b] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
        }
        benchmark::DoNotOptimize(recorder.stop());
        std::sort(micros.begin(), micros.end());
        state.counters["longest_block_us"] = micros.back();
        state.counters["median_block_us"] = micros[micros.size() / 2];
    }
}
BENCHMARK(BM_RecorderHourLongestBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
