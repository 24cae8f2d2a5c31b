#include "audio/Wav.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

std::uint32_t u32(const QByteArray& b, int at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }
std::uint16_t u16(const QByteArray& b, int at) { return qFromLittleEndian<std::uint16_t>(b.constData() + at); }

TEST(WavTest, HeaderThenSamplesUnchanged) {
    struct Case {
        const char* name;
        QByteArray pcm;
        std::optional<std::uint32_t> rate;  // none: the default
        std::uint32_t expectedRate;
    };
    QByteArray second(32000, '\0');
    for (int i = 0; i < second.size(); ++i) second[i] = char(i * 7);
    const Case cases[] = {
        {"empty", {}, std::nullopt, 16000},
        {"one second", second, std::nullopt, 16000},
        {"odd length", QByteArray("\x01\x02\x03", 3), 16000, 16000},
        {"other rate", QByteArray(10, 'x'), 44100, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WavResult result = c.rate ? makeWav(c.pcm, *c.rate) : makeWav(c.pcm);
        ASSERT_TRUE(std::holds_alternative<QByteArray>(result));
        const QByteArray& wav = std::get<QByteArray>(result);
        const auto n = static_cast<std::uint32_t>(c.pcm.size());
        ASSERT_EQ(wav.size(), 44 + c.pcm.size()) << "no padding, no other chunk";
        EXPECT_EQ(wav.mid(0, 4), "RIFF");
        EXPECT_EQ(u32(wav, 4), 36 + n);
        EXPECT_EQ(wav.mid(8, 4), "WAVE");
        EXPECT_EQ(wav.mid(12, 4), "fmt ");
        EXPECT_EQ(u32(wav, 16), 16u);
        EXPECT_EQ(u16(wav, 20), 1u);
        EXPECT_EQ(u16(wav, 22), 1u);
        EXPECT_EQ(u32(wav, 24), c.expectedRate);
        EXPECT_EQ(u32(wav, 28), c.expectedRate * 2);
        EXPECT_EQ(u16(wav, 32), 2u);
        EXPECT_EQ(u16(wav, 34), 16u);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32(wav, 40), n);
        EXPECT_EQ(wav.mid(44), c.pcm);
    }
}

TEST(WavTest, SizesBeyondThe32BitFieldsAreRefusedNotWrapped) {
    // The largest data that still fits: RIFF size 0xFFFFFFFF.
    const auto largest = wavHeader(4294967259u);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(largest));
    EXPECT_EQ(u32(std::get<QByteArray>(largest), 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32(std::get<QByteArray>(largest), 40), 4294967259u);

    for (std::uint64_t bytes : {4294967260ull, 0x100000000ull, 0x100000010ull}) {
        const auto refused = wavHeader(bytes);
        ASSERT_TRUE(std::holds_alternative<Error>(refused)) << bytes;
        EXPECT_EQ(std::get<Error>(refused).domain, "Talvo");
    }

    EXPECT_TRUE(std::holds_alternative<QByteArray>(wavHeader(0, 2147483647u)));
    EXPECT_TRUE(std::holds_alternative<Error>(wavHeader(0, 2147483648u)));
    EXPECT_TRUE(std::holds_alternative<Error>(makeWav(QByteArray(4, 'x'), 0xFFFFFFFFu)));
}

}  // namespace
