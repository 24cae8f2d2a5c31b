#include "base/UserPerceivedLength.h"
#include "config/Config.h"
#include "dictation/TranscriptionRules.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

TEST(TranscriptionRulesTest, RecordingChecksAtTheirBoundaries) {
    struct Case {
        qsizetype bytes;
        float peak;
        RecordingCheck expected;
    };
    const Case cases[] = {
        {12798, 0.9f, RecordingCheck::TooShort},  // just under 0.4 s
        {12800, 0.9f, RecordingCheck::Accepted},  // exactly 0.4 s
        {0, 0.0f, RecordingCheck::TooShort},
        {32000, 0.18f, RecordingCheck::Accepted},
        {32000, 0.17999f, RecordingCheck::Silence},
        {32000, 0.01f, RecordingCheck::Silence},  // a working microphone that heard nothing
        {32000, 0.00999f, RecordingCheck::NoSignal},
        {32000, 0.0f, RecordingCheck::NoSignal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkRecording(static_cast<double>(c.bytes) / kPcmBytesPerSecond, c.peak), c.expected)
            << c.bytes << " bytes, peak " << c.peak;
    }
}

TEST(TranscriptionRulesTest, EngineChoiceByEngineAndKey) {
    struct Case {
        const char* engine;
        const char* key;
        EnginePath expected;
    };
    const Case cases[] = {
        {"openai", "", EnginePath::Cloud},  {"openai", "sk", EnginePath::Cloud}, {"auto", "sk", EnginePath::Cloud},
        {"auto", "", EnginePath::Local},    {"local", "sk", EnginePath::Local},  {"Auto", "sk", EnginePath::Local},
        {"cloud", "sk", EnginePath::Local},
    };
    for (const Case& c : cases) {
        Config cfg;
        cfg.engine = QString::fromLatin1(c.engine);
        cfg.apiKey = QString::fromLatin1(c.key);
        EXPECT_EQ(chooseEngine(cfg), c.expected) << c.engine << " / " << c.key;
    }
}

TEST(TranscriptionRulesTest, SuspiciousOnlyForLongRecordingsWithFewCharacters) {
    EXPECT_FALSE(isSuspiciousCloudResult(10.0, 0));   // never at 10.0 s
    EXPECT_TRUE(isSuspiciousCloudResult(10.5, 31));   // 2.95 per second
    EXPECT_FALSE(isSuspiciousCloudResult(10.5, 32));  // 3.05 per second
    EXPECT_TRUE(isSuspiciousCloudResult(60.0, 0));
    EXPECT_FALSE(isSuspiciousCloudResult(3.0, 0));
}

TEST(TranscriptionRulesTest, CharactersAreWhatAReaderSees) {
    EXPECT_EQ(userPerceivedLength(QString()), 0);
    EXPECT_EQ(userPerceivedLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(userPerceivedLength(QStringLiteral("e\u0301")), 1);   // e + combining acute
    EXPECT_EQ(userPerceivedLength(QStringLiteral("👍🏽")), 1);  // emoji + skin tone
    EXPECT_EQ(userPerceivedLength(QStringLiteral("🇳🇱!")), 2);       // flag + mark
}

}  // namespace
