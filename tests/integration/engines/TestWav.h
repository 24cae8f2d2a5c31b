#pragma once

#include <QByteArray>

#include <cstdint>

namespace talvo::test {

// A 16 kHz mono 16-bit WAV file of `samples` samples with a recognisable pattern, for
// tests that only carry the bytes around.
inline QByteArray testWav(std::uint32_t samples) {
    QByteArray out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    };
    const std::uint32_t data = samples * 2;
    out.append("RIFF");
    u32(36 + data);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.append("data");
    u32(data);
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(i * 7919u));
    return out;
}

}  // namespace talvo::test
