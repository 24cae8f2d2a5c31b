#include "audio/Wav.h"

#include <QtEndian>

#include <limits>

namespace talvo {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

void appendTag(QByteArray& out, const char (&tag)[5]) { out.append(tag, 4); }

template <typename T>
void appendLE(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

}  // namespace

WavResult wavHeader(std::uint64_t pcmBytes, std::uint32_t sampleRate) {
    // The sizes and the byte rate are 32-bit fields: refuse rather than write a file whose
    // header lies about its length.
    if (pcmBytes > kMax32 - 36) {
        return Error::talvo(5, QStringLiteral("Opname te groot voor een WAV-bestand."));
    }
    if (std::uint64_t{sampleRate} * 2 > kMax32) {
        return Error::talvo(5, QStringLiteral("Samplefrequentie te hoog voor een WAV-bestand."));
    }
    const auto dataSize = static_cast<std::uint32_t>(pcmBytes);
    QByteArray out;
    out.reserve(44);
    appendTag(out, "RIFF");
    appendLE<std::uint32_t>(out, dataSize + 36);
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    appendLE<std::uint32_t>(out, 16);
    appendLE<std::uint16_t>(out, 1);  // integer PCM
    appendLE<std::uint16_t>(out, 1);  // mono
    appendLE<std::uint32_t>(out, sampleRate);
    appendLE<std::uint32_t>(out, sampleRate * 2);
    appendLE<std::uint16_t>(out, 2);   // block align
    appendLE<std::uint16_t>(out, 16);  // bits per sample
    appendTag(out, "data");
    appendLE<std::uint32_t>(out, dataSize);
    return out;
}

WavResult makeWav(const QByteArray& pcm, std::uint32_t sampleRate) {
    WavResult header = wavHeader(static_cast<std::uint64_t>(pcm.size()), sampleRate);
    if (auto* bytes = std::get_if<QByteArray>(&header)) bytes->append(pcm);
    return header;
}

std::variant<ByteChunks, Error> makeWavChunks(ByteChunks pcm, std::uint32_t sampleRate) {
    WavResult header = wavHeader(static_cast<std::uint64_t>(pcm.size()), sampleRate);
    if (auto* error = std::get_if<Error>(&header)) return std::move(*error);
    pcm.parts.insert(pcm.parts.begin(), std::move(std::get<QByteArray>(header)));
    return pcm;
}

}  // namespace talvo
