#include "ManualMainQueue.h"
#include "RecorderStart.h"

#include "audio/Recorder.h"
#include "platform/AudioInput.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

using namespace talvo;
using talvo::test::ManualMainQueue;
using talvo::test::startRecorder;

namespace {

// A microphone the test plays by hand: deliver() hands a block to the recorder as the
// audio thread would.
class FakeAudioInput final : public AudioInput {
public:
    InputFormat format{48000, 1};
    std::optional<Error> startError;

    void start(const std::string&, FormatHandler onFormat, BlockHandler onBlock, StartHandler onStarted) override {
        onBlock_ = nullptr;
        std::optional<Error> error = onFormat(format);
        if (!error) error = startError;
        if (!error) onBlock_ = std::move(onBlock);
        onStarted(error);
    }
    void stop() override {
        onBlock_ = nullptr;
        finished_ = nullptr;
    }
    // Held until endTail(): blocks delivered meanwhile are the recording's last moments.
    void finish(std::function<void()> finished) override { finished_ = std::move(finished); }
    void setDeviceChangeHandler(std::function<void()>) override {}
    void listSources(std::function<void(std::vector<AudioSource>)>) override {}

    // As the input's main-thread announcement would: no block comes after it.
    bool endTail() {
        if (!finished_) return false;
        onBlock_ = nullptr;
        std::exchange(finished_, nullptr)();
        return true;
    }
    bool capturing() const { return static_cast<bool>(onBlock_); }
    void deliver(const float* samples, std::size_t frames) {
        if (onBlock_) onBlock_(samples, frames);
    }

private:
    BlockHandler onBlock_;
    std::function<void()> finished_;
};

std::vector<float> square(std::size_t frames, float amplitude, std::size_t channels = 1) {
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c) out[i * channels + c] = (i / 8) % 2 ? amplitude : -amplitude;
    return out;
}

// Interleaved sine: amplitude per channel.
std::vector<float> sine(std::size_t frames, double rate, double hz, std::vector<float> amplitudes,
                        std::size_t offset = 0) {
    const std::size_t channels = amplitudes.size();
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * std::numbers::pi * hz * static_cast<double>(i + offset) / rate);
        for (std::size_t c = 0; c < channels; ++c) out[i * channels + c] = amplitudes[c] * static_cast<float>(s);
    }
    return out;
}

std::vector<std::int16_t> samplesOf(const QByteArray& pcm) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(pcm.size()) / 2);
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from)) / 32768.0;
}

struct RecorderTest : ::testing::Test {
    FakeAudioInput input;
    ManualMainQueue queue;
    Recorder recorder{input, queue};
    std::vector<float> levels;

    void SetUp() override {
        recorder.levelHandler = [this](float level) { levels.push_back(level); };
    }
    void deliver(const std::vector<float>& block) { input.deliver(block.data(), block.size() / input.format.channels); }
    // Feeds `seconds` of the signal in 4096-frame blocks, the last one shorter.
    void feedSeconds(double seconds, std::size_t blockFrames = 4096) {
        const auto total = static_cast<std::size_t>(input.format.sampleRate * seconds);
        for (std::size_t done = 0; done < total;) {
            const std::size_t n = std::min(blockFrames, total - done);
            const auto block = sine(n, input.format.sampleRate, 440, {0.5f}, done);
            deliver(block);
            done += n;
        }
    }
};

TEST_F(RecorderTest, LevelOfEachBlockReachesTheMainThreadOnly) {
    ASSERT_FALSE(startRecorder(recorder, queue));
    struct Case {
        const char* name;
        std::vector<float> block;
        float level;
    };
    const Case cases[] = {
        {"digital silence", std::vector<float>(4096, 0.0f), 0.0f},
        {"full-scale square", square(4096, 1.0f), 1.0f},
        {"-20 dBFS RMS", square(4096, 0.1f), 0.6f},
        {"-50 dBFS", square(4096, 0.0031623f), 0.0f},
        {"-10 dBFS", square(4096, 0.31623f), 0.8f},
    };
    for (const auto& c : cases) deliver(c.block);
    EXPECT_TRUE(levels.empty()) << "levels must be posted, not called on the audio thread";
    queue.runPending();
    ASSERT_EQ(levels.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(levels[i], cases[i].level, 1e-4) << cases[i].name;

    // A block without frames has no level but is no error.
    input.deliver(nullptr, 0);
    queue.runPending();
    EXPECT_EQ(levels.size(), std::size(cases));
}

TEST_F(RecorderTest, LevelIsMeasuredOnTheFirstChannel) {
    input.format = {48000, 2};
    ASSERT_FALSE(startRecorder(recorder, queue));
    std::vector<float> block(2 * 4096, 0.0f);
    for (std::size_t i = 0; i < 4096; ++i) block[2 * i + 1] = (i % 2) ? 1.0f : -1.0f;  // loud second channel
    deliver(block);
    deliver(square(4096, 0.1f, 2));
    queue.runPending();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_FLOAT_EQ(levels[0], 0.0f);
    EXPECT_NEAR(levels[1], 0.6f, 1e-4);
}

TEST_F(RecorderTest, PeakOnlyRisesAndIsResetByTheNextStart) {
    ASSERT_FALSE(startRecorder(recorder, queue));
    deliver(square(4096, 0.1f));
    EXPECT_NEAR(recorder.peakLevel(), 0.6f, 1e-4);
    deliver(square(4096, 1.0f));
    deliver(std::vector<float>(4096, 0.0f));
    EXPECT_FLOAT_EQ(recorder.peakLevel(), 1.0f);
    recorder.stop();
    EXPECT_FLOAT_EQ(recorder.peakLevel(), 1.0f) << "the stopped recording's peak stays readable";
    ASSERT_FALSE(startRecorder(recorder, queue));
    EXPECT_FLOAT_EQ(recorder.peakLevel(), 0.0f);
}

TEST(RecorderCapacityTest, RoomForOneConvertedBlock) {
    EXPECT_EQ(Recorder::outputCapacity(48000, 4096), 1365u + 64u);
    EXPECT_EQ(Recorder::outputCapacity(44100, 4096), 1486u + 64u);
    EXPECT_EQ(Recorder::outputCapacity(16000, 4096), 4096u + 64u);
}

TEST_F(RecorderTest, EverySampleComesBackAtStopHoweverTheBlocksAreCut) {
    // The end of the last word is in the last, partial block and in the resampler's
    // delay: the recording must hold what one complete conversion of the input gives.
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        input.format = {rate, 1};
        const auto signal = sine(static_cast<std::size_t>(rate * 1.37), rate, 440, {0.5f});

        std::vector<std::int16_t> whole(signal.size() / 2 + 64);
        std::size_t produced = 0;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        ASSERT_EQ(soxr_oneshot(rate, 16000, 1, signal.data(), signal.size(), nullptr, whole.data(), whole.size(),
                               &produced, &io, &quality, nullptr),
                  nullptr);
        whole.resize(produced);

        ASSERT_FALSE(startRecorder(recorder, queue));
        const std::size_t cuts[] = {1, 4099, 7, 480, 333, 4096};
        for (std::size_t at = 0, n = 0; at < signal.size(); ++n) {
            const std::size_t frames = std::min(cuts[n % std::size(cuts)], signal.size() - at);
            input.deliver(signal.data() + at, frames);
            at += frames;
        }
        const auto out = samplesOf(recorder.stop());
        ASSERT_EQ(out.size(), whole.size());
        EXPECT_NEAR(double(out.size()), 1.37 * 16000, 1);
        int worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(int{out[i]} - int{whole[i]}));
        EXPECT_LE(worst, 2) << "the same samples as one conversion of the whole input";
    }
}

TEST_F(RecorderTest, ALongRecordingIsHandedOverWhole) {
    // Far past the size of one storage chunk.
    ASSERT_FALSE(startRecorder(recorder, queue));
    feedSeconds(100.0);
    const QByteArray pcm = recorder.stop();
    EXPECT_NEAR(double(pcm.size()), 100 * 32000.0, 2);
}

TEST_F(RecorderTest, OneSecondGives32000BytesAtEitherDeviceRate) {
    for (double rate : {44100.0, 48000.0, 16000.0}) {
        SCOPED_TRACE(rate);
        input.format = {rate, 1};
        ASSERT_FALSE(startRecorder(recorder, queue));
        feedSeconds(1.0);
        const QByteArray pcm = recorder.stop();
        EXPECT_NEAR(double(pcm.size()), 32000.0, 0.03 * 32000);
        EXPECT_TRUE(recorder.stop().isEmpty()) << "a second stop hands over nothing";
    }
}

TEST_F(RecorderTest, ConvertedSignalKeepsPitchAndLoudness) {
    ASSERT_FALSE(startRecorder(recorder, queue));
    // 1 kHz at half scale: 2000 zero crossings per second at any rate.
    for (std::size_t done = 0; done < 48000; done += 4096) deliver(sine(4096, 48000, 1000, {0.5f}, done));
    const auto out = samplesOf(recorder.stop());
    ASSERT_GT(out.size(), 15000u);
    std::size_t crossings = 0;
    for (std::size_t i = 1000; i < 15000; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(double(crossings), 14000.0 / 16000 * 2000, 2);
    EXPECT_NEAR(rms(out, 1000, 15000), 0.5 / std::sqrt(2.0), 0.005);
}

TEST_F(RecorderTest, ResamplerStateCarriesAcrossBlocks) {
    // A streaming resampler gives the same samples however the input is cut up; one that
    // started afresh with each block would click at every block edge.
    const auto signal = sine(48000, 48000, 997, {0.5f});
    auto convert = [&](std::size_t blockFrames) {
        EXPECT_FALSE(startRecorder(recorder, queue));
        for (std::size_t done = 0; done < signal.size(); done += blockFrames) {
            const std::size_t n = std::min(blockFrames, signal.size() - done);
            input.deliver(signal.data() + done, n);
        }
        return samplesOf(recorder.stop());
    };
    const auto whole = convert(4096);
    const auto pieces = convert(1000);
    const std::size_t common = std::min(whole.size(), pieces.size());
    ASSERT_GT(common, 15000u);
    int worst = 0;
    for (std::size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(whole[i] - pieces[i]));
    EXPECT_LE(worst, 1);
}

TEST_F(RecorderTest, SeveralChannelsBecomeTheirAverage) {
    input.format = {48000, 2};
    ASSERT_FALSE(startRecorder(recorder, queue));
    for (std::size_t done = 0; done < 48000; done += 4096) deliver(sine(4096, 48000, 440, {0.5f, 0.0f}, done));
    const auto out = samplesOf(recorder.stop());
    ASSERT_GT(out.size(), 15000u);
    EXPECT_NEAR(rms(out, 1000, 15000), 0.25 / std::sqrt(2.0), 0.005);
}

TEST_F(RecorderTest, FailedStartsReportWhy) {
    struct Case {
        const char* name;
        InputFormat format;
        std::int64_t code;
        const char* text;
    };
    const Case cases[] = {
        {"no rate", {0, 1}, 1, "Geen microfoon beschikbaar (of geen toestemming)."},
        {"no channels", {48000, 0}, 1, "Geen microfoon beschikbaar (of geen toestemming)."},
        {"negative rate", {-1, 1}, 1, "Geen microfoon beschikbaar (of geen toestemming)."},
        {"no converter", {INFINITY, 1}, 2, "Audioconversie niet mogelijk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.format = c.format;
        const auto error = startRecorder(recorder, queue);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, Error::talvo(c.code, QString::fromUtf8(c.text)));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(input.capturing());
    }

    input.format = {48000, 1};
    const Error refused{QStringLiteral("PulseAudio"), 7, QStringLiteral("Toegang geweigerd")};
    input.startError = refused;
    EXPECT_EQ(startRecorder(recorder, queue), refused) << "the sound system's own error is passed on unchanged";
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, StopEndsCaptureAndEmptiesTheBuffer) {
    ASSERT_FALSE(startRecorder(recorder, queue));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(input.capturing());
    feedSeconds(0.5);
    EXPECT_GT(recorder.stop().size(), 0);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(input.capturing());
    EXPECT_TRUE(recorder.stop().isEmpty());

    // A new recording starts from an empty buffer.
    ASSERT_FALSE(startRecorder(recorder, queue));
    EXPECT_TRUE(recorder.stop().isEmpty());
}

TEST_F(RecorderTest, FinishReturnsAtOnceAndHandsOverTheLastMomentsWhenTheInputHasThem) {
    ASSERT_FALSE(startRecorder(recorder, queue));
    feedSeconds(0.5);
    std::optional<QByteArray> handed;
    recorder.finish([&](ByteChunks pcm) { handed = pcm.joined(); });
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.isFinishing());
    EXPECT_FALSE(handed) << "the input still delivers the end of the recording";
    feedSeconds(0.25);  // what the sound system still held at the stop
    ASSERT_TRUE(input.endTail());
    ASSERT_TRUE(handed);
    EXPECT_NEAR(double(handed->size()), 0.75 * 32000, 2);
    EXPECT_FALSE(recorder.isFinishing());
    EXPECT_TRUE(recorder.stop().isEmpty()) << "handed over once";
}

TEST_F(RecorderTest, AStopOrStartWhileFinishingCallsTheFinishOff) {
    bool handed = false;
    // A stop keeps what came so far, the tail's part included; the finish never answers.
    ASSERT_FALSE(startRecorder(recorder, queue));
    feedSeconds(0.5);
    recorder.finish([&](ByteChunks) { handed = true; });
    feedSeconds(0.25);
    EXPECT_NEAR(double(recorder.stop().size()), 0.75 * 32000, 2);
    EXPECT_FALSE(recorder.isFinishing());
    EXPECT_FALSE(input.endTail());

    // A new start begins afresh.
    ASSERT_FALSE(startRecorder(recorder, queue));
    feedSeconds(0.5);
    recorder.finish([&](ByteChunks) { handed = true; });
    ASSERT_FALSE(startRecorder(recorder, queue));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(input.endTail());
    EXPECT_TRUE(recorder.stop().isEmpty());
    EXPECT_FALSE(handed);

    // Finishing what never started still answers, later, with nothing.
    std::optional<qsizetype> size;
    recorder.finish([&](ByteChunks pcm) { size = pcm.size(); });
    EXPECT_FALSE(size);
    queue.runPending();
    EXPECT_EQ(size, 0);
}

TEST(RecorderLifetimeTest, LevelPostedAfterTheRecorderIsGoneDoesNothing) {
    FakeAudioInput input;
    ManualMainQueue queue;
    bool called = false;
    {
        Recorder recorder(input, queue);
        recorder.levelHandler = [&](float) { called = true; };
        ASSERT_FALSE(startRecorder(recorder, queue));
        const auto block = square(4096, 0.5f);
        input.deliver(block.data(), 4096);
    }
    EXPECT_FALSE(input.capturing()) << "a recorder that goes away ends its capture";
    queue.runPending();
    EXPECT_FALSE(called);
}

}  // namespace
