// The WAV header's sizes are 32-bit: any length and sample rate must give either a header
// that reads back as exactly those values or an error, never sizes that wrapped.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "audio/Wav.h"

#include <cstdlib>
#include <limits>

namespace {

// A little-endian field of `width` bytes, read byte by byte.
std::uint64_t field(const QByteArray& header, int offset, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(header.at(offset + i));
    return v;
}

void checkHeader(const QByteArray& h, std::uint64_t pcmBytes, std::uint32_t rate) {
    FUZZ_CHECK(h.size() == 44);
    FUZZ_CHECK(h.mid(0, 4) == "RIFF" && h.mid(8, 4) == "WAVE" && h.mid(12, 4) == "fmt " && h.mid(36, 4) == "data");
    FUZZ_CHECK(field(h, 4, 4) == pcmBytes + 36);
    FUZZ_CHECK(field(h, 16, 4) == 16);
    FUZZ_CHECK(field(h, 20, 2) == 1);
    FUZZ_CHECK(field(h, 22, 2) == 1);
    FUZZ_CHECK(field(h, 24, 4) == rate);
    FUZZ_CHECK(field(h, 28, 4) == std::uint64_t{rate} * 2);
    FUZZ_CHECK(field(h, 32, 2) == 2);
    FUZZ_CHECK(field(h, 34, 2) == 16);
    FUZZ_CHECK(field(h, 40, 4) == pcmBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talvo::fuzz::FuzzInput in(data, size);
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    const auto pcmBytes = static_cast<std::uint64_t>(in.int64());
    const auto rate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(in.int64()) & kMax32);

    const talvo::WavResult header = talvo::wavHeader(pcmBytes, rate);
    const bool fits = pcmBytes + 36 <= kMax32 && pcmBytes <= kMax32 && std::uint64_t{rate} * 2 <= kMax32;
    if (fits) {
        const auto* bytes = std::get_if<QByteArray>(&header);
        FUZZ_CHECK(bytes != nullptr);
        checkHeader(*bytes, pcmBytes, rate);
    } else {
        FUZZ_CHECK(std::holds_alternative<talvo::Error>(header));
    }

    // The whole file for the rest of the input: the header, then the samples unchanged.
    const std::string rest = in.rest();
    const QByteArray pcm(rest.data(), static_cast<qsizetype>(rest.size()));
    const talvo::WavResult wav = talvo::makeWav(pcm, rate);
    if (std::uint64_t{rate} * 2 <= kMax32) {
        const auto* bytes = std::get_if<QByteArray>(&wav);
        FUZZ_CHECK(bytes != nullptr);
        checkHeader(bytes->left(44), static_cast<std::uint64_t>(pcm.size()), rate);
        FUZZ_CHECK(bytes->mid(44) == pcm);
    } else {
        FUZZ_CHECK(std::holds_alternative<talvo::Error>(wav));
    }
    return 0;
}
