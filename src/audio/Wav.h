#pragma once

#include "base/ByteChunks.h"
#include "base/Error.h"

#include <QByteArray>

#include <cstdint>
#include <variant>

namespace talvo {

// WAV bytes, or why the input does not fit the format's 32-bit sizes.
using WavResult = std::variant<QByteArray, Error>;

// The 44-byte RIFF/WAVE header for `pcmBytes` bytes of mono signed 16-bit PCM.
WavResult wavHeader(std::uint64_t pcmBytes, std::uint32_t sampleRate = 16000);

// Mono signed 16-bit little-endian PCM wrapped as a .wav file: the header, then pcm as is.
WavResult makeWav(const QByteArray& pcm, std::uint32_t sampleRate = 16000);

// The same without copying the samples: the header as the first piece, then pcm's pieces.
std::variant<ByteChunks, Error> makeWavChunks(ByteChunks pcm, std::uint32_t sampleRate = 16000);

}  // namespace talvo
