#include "audio/Recorder.h"

#include "platform/AudioInput.h"
#include "platform/MainQueue.h"

#include <soxr.h>

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace talvo {

// The resampler of one recording. It is never told that the stream ends, so it carries
// its filter state from one block to the next; it lives until stop().
struct Recorder::Conversion {
    soxr_t soxr = nullptr;
    double inputRate = 0;
    std::size_t channels = 0;
    std::vector<float> mono;        // downmix of a multi-channel block
    std::vector<std::int16_t> out;  // converted samples of one block

    ~Conversion() {
        if (soxr) soxr_delete(soxr);
    }

    static std::shared_ptr<Conversion> create(const InputFormat& format) {
        // soxr does not return for an infinite rate.
        if (!std::isfinite(format.sampleRate)) return nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        // Dither would turn digital silence into noise.
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        soxr_t soxr = soxr_create(format.sampleRate, kOutputRate, 1, &error, &io, &quality, nullptr);
        if (error || !soxr) {
            if (soxr) soxr_delete(soxr);
            return nullptr;
        }
        auto conversion = std::make_shared<Conversion>();
        conversion->soxr = soxr;
        conversion->inputRate = format.sampleRate;
        conversion->channels = format.channels;
        return conversion;
    }
};

struct Recorder::Attempt {
    std::shared_ptr<Conversion> conversion;
    bool defaultInstead = false;
};

Recorder::Recorder(AudioInput& input, MainQueue& mainQueue) : input_(input), mainQueue_(mainQueue) {}

Recorder::~Recorder() {
    // No block may arrive once the recorder is gone.
    if (attempt_) input_.stop();
}

float Recorder::level(const float* samples, std::size_t frames, std::size_t stride) {
    if (frames == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = samples[i * stride];
        sum += s * s;
    }
    const double rms = std::max(std::sqrt(sum / static_cast<double>(frames)), 1e-5);
    const double value = (20.0 * std::log10(rms) + 50.0) / 50.0;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::size_t Recorder::outputCapacity(double inputRate, std::size_t frames) {
    const double ratio = kOutputRate / inputRate;
    return static_cast<std::size_t>(static_cast<std::uint32_t>(ratio * static_cast<double>(frames))) + 64;
}

void Recorder::start(const std::string& source, std::function<void(std::optional<Error>)> started) {
    if (attempt_) input_.stop();
    {
        std::lock_guard guard(lock_);
        chunks_.clear();
        peak_ = 0;
    }
    defaultInstead_ = false;
    isRecording_ = true;
    auto attempt = std::make_shared<Attempt>();
    attempt_ = attempt;
    // The format handler runs before any block and the block handler after it, both on
    // the audio side; stop() waits for that side, so the main thread then sees the result.
    input_.start(
        source,
        [attempt](const InputFormat& format) -> std::optional<Error> {
            if (!(format.sampleRate > 0) || format.channels == 0) {
                return Error::talvo(1, QStringLiteral("Geen microfoon beschikbaar (of geen toestemming)."));
            }
            attempt->conversion = Conversion::create(format);
            if (!attempt->conversion) return Error::talvo(2, QStringLiteral("Audioconversie niet mogelijk."));
            attempt->defaultInstead = format.defaultInstead;
            return std::nullopt;
        },
        [this, attempt](const float* samples, std::size_t frames) { append(*attempt->conversion, samples, frames); },
        [this, attempt, alive = std::weak_ptr<int>(alive_),
         started = std::move(started)](const std::optional<Error>& error) {
            const bool defaultInstead = attempt->defaultInstead;
            mainQueue_.post([this, attempt, alive, started, error, defaultInstead] {
                // Stopped, finished, or started again, since: nobody waits for this answer.
                if (!alive.lock() || attempt_ != attempt || !isRecording_) return;
                if (error) {
                    input_.stop();
                    attempt_.reset();
                    isRecording_ = false;
                } else {
                    defaultInstead_ = defaultInstead;
                }
                if (started) started(error);
            });
        });
}

void Recorder::append(Conversion& conversion, const float* samples, std::size_t frames) {
    if (frames > 0) {
        const float value = level(samples, frames, conversion.channels);
        {
            std::lock_guard guard(lock_);
            if (peak_ < value) peak_ = value;
        }
        mainQueue_.post([this, alive = std::weak_ptr<int>(alive_), value] {
            if (alive.lock() && levelHandler) levelHandler(value);
        });
    }

    // Several channels become one by their average, so a microphone wired to any of
    // them is heard.
    const float* mono = samples;
    if (conversion.channels > 1) {
        conversion.mono.resize(frames);
        const float scale = 1.0f / static_cast<float>(conversion.channels);
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0;
            const float* frame = samples + i * conversion.channels;
            for (std::size_t c = 0; c < conversion.channels; ++c) sum += frame[c];
            conversion.mono[i] = sum * scale;
        }
        mono = conversion.mono.data();
    }

    convert(conversion, mono, frames);
}

void Recorder::convert(Conversion& conversion, const float* mono, std::size_t frames) {
    // A null input tells the resampler the stream has ended: it hands out its tail.
    const bool flush = mono == nullptr;
    const std::size_t capacity = outputCapacity(conversion.inputRate, flush ? 1024 : frames);
    conversion.out.resize(capacity);
    std::size_t done = 0;
    for (;;) {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(conversion.soxr, flush ? nullptr : mono + done, frames - done,
                                                &consumed, conversion.out.data(), capacity, &produced);
        if (error) return;
        keep(conversion.out.data(), produced);
        done += consumed;
        // Until every input frame is taken and, at the end, the tail is out.
        if (flush ? produced == 0 : (done >= frames && produced < capacity)) return;
        if (!flush && consumed == 0 && produced == 0) return;
    }
}

void Recorder::keep(std::int16_t* samples, std::size_t count) {
    if (count == 0) return;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) samples[i] = qToLittleEndian(samples[i]);
    }
    const qsizetype bytes = static_cast<qsizetype>(count) * static_cast<qsizetype>(sizeof(std::int16_t));
    const char* data = reinterpret_cast<const char*>(samples);
    std::lock_guard guard(lock_);
    // Chunks: what was recorded is never copied again while recording, and the lock is
    // held for one block's bytes at most. They start small and double up to the largest
    // size, so a short dictation does not hold a megabyte each of whoever keeps it (the
    // upload, the history) and scatter its few pages over the heap.
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
        const qsizetype next =
            chunks_.empty() ? kFirstChunkBytes : std::min(kChunkBytes, chunks_.back().capacity() * 2);
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(next, bytes));
    }
    chunks_.back().append(data, bytes);
}

QByteArray Recorder::stop() { return stopChunks().joined(); }

ByteChunks Recorder::stopChunks() {
    input_.stop();
    // No block arrives any more: the resampler's tail can be fetched here. A start that
    // had not reached the microphone yet has none, and nothing recorded.
    if (attempt_ && attempt_->conversion) convert(*attempt_->conversion, nullptr, 0);
    attempt_.reset();
    isRecording_ = false;
    std::vector<QByteArray> chunks;
    {
        std::lock_guard guard(lock_);
        chunks.swap(chunks_);
    }
    return ByteChunks(std::move(chunks));
}

void Recorder::finish(std::function<void(ByteChunks)> done) {
    isRecording_ = false;
    if (!attempt_) {
        mainQueue_.post([alive = std::weak_ptr<int>(alive_), done = std::move(done)] {
            if (alive.lock()) done(ByteChunks());
        });
        return;
    }
    // The input calls this only while the attempt is still ours: a stop() or start() of
    // ours calls it off first, and so does our going.
    input_.finish([this, attempt = attempt_, done = std::move(done)] {
        if (attempt_ == attempt) done(stopChunks());
    });
}

float Recorder::peakLevel() const {
    std::lock_guard guard(lock_);
    return peak_;
}

}  // namespace talvo
