// The stop press and the recording's last moments, which the microphone still delivers
// after it: the press is answered at once, the dictation goes on once they are in, and
// what happens meanwhile (Escape, another press, the sound server going, quitting) keeps
// or drops the recording as the user meant. On fakes with the test clock.
#include "AppHarness.h"
#include "KeyEvents.h"

#include "dictation/Dictation.h"
#include "platform/KeyMonitor.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace talvo;

namespace {

constexpr std::uint16_t kRightCommand = 54;
constexpr std::uint16_t kEscape = 53;
// What a WAV file holds before its samples, and 16 kHz mono 16-bit.
constexpr qint64 kHeader = 44;
constexpr double kBytesPerSecond = 32000;

class RecordingTailTest : public ::testing::Test {
public:
    void SetUp() override {
        h.writeConfig(R"({"app_language": "en", "engine": "local", "hotkey": "rechter-command"})");
        sent = 0;
        auto engines = test::enginesThatNeverFinish();
        // A recording handed to the local engine stays there: the dictation stays busy.
        engines.background = [this](std::function<void()>) { ++sent; };
        h.launch(std::move(engines));
        platform().audioInput.holdTail = true;
        platform().mainQueue.runPending();
    }
    void send(const KeyEvent& e) {
        platform().keyMonitor.send(e);
        platform().mainQueue.runPending();
    }
    void pressHotkey() {
        send(test::keyEvent(KeyEvent::Type::FlagsChanged, kRightCommand, kFlagCommand));
        send(test::keyEvent(KeyEvent::Type::FlagsChanged, kRightCommand));
    }
    // Records 1.5 s and presses stop: the last half second is still on its way.
    void recordAndStop() {
        pressHotkey();
        ASSERT_TRUE(dictation().isRecording());
        platform().audioInput.feed(1.5, 0.5f);
        platform().mainQueue.advance(1.5);
        pressHotkey();
    }
    // The size laatste-opname.wav reaches once the writer is done with it.
    qint64 keptSize() {
        platform().mainQueue.runUntil([this] { return QFileInfo(h.paths.lastRecording).size() > kHeader; }, 10.0);
        return QFileInfo(h.paths.lastRecording).size();
    }
    test::FakePlatform& platform() { return h.platform; }
    Dictation& dictation() { return h.app->dictation(); }

    test::AppHarness h;
    int sent = 0;
};

TEST_F(RecordingTailTest, TheStopIsAnsweredAtOnceAndTheTailIsTranscribedWithTheRest) {
    recordAndStop();
    EXPECT_EQ(dictation().state(), DictationState::Transcribing);
    EXPECT_EQ(dictation().statusLine(), "Transcribing…");
    EXPECT_EQ(platform().soundPlayer.played.back().first, "Tink");
    EXPECT_EQ(sent, 0) << "nothing is transcribed before the recording is whole";

    platform().audioInput.feed(0.5, 0.5f);
    ASSERT_TRUE(platform().audioInput.endTail());
    platform().mainQueue.runPending();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(dictation().statusLine(), "Transcribing… (2s of audio)");
    EXPECT_NEAR(double(keptSize()), double(kHeader) + 2.0 * kBytesPerSecond, 4) << "the tail is in the kept recording";
}

TEST_F(RecordingTailTest, WhatHappensWhileTheTailComesIn) {
    struct Case {
        const char* name;
        std::function<void(RecordingTailTest&)> meanwhile;
        DictationState state;  // once the tail is in
        int sent;
        const char* status;
    };
    const Case cases[] = {
        // Escape right after the stop: the user meant to drop it.
        {"Escape", [](RecordingTailTest& t) { t.send(test::keyEvent(KeyEvent::Type::KeyDown, kEscape)); },
         DictationState::Idle, 0, "Recording cancelled"},
        // Another press is ignored, as while the recording is transcribed: nothing new is
        // recorded over the one being finished.
        {"hotkey", [](RecordingTailTest& t) { t.pressHotkey(); }, DictationState::Transcribing, 1,
         "Transcribing… (2s of audio)"},
        // The sound server went: what came is kept and transcribed.
        {"server lost", [](RecordingTailTest& t) { t.platform().audioInput.deviceChanged(); },
         DictationState::Transcribing, 1, "Transcribing… (2s of audio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        recordAndStop();
        c.meanwhile(*this);
        const auto pops = std::count_if(platform().soundPlayer.played.begin(), platform().soundPlayer.played.end(),
                                        [](const auto& p) { return p.first == "Pop"; });
        EXPECT_EQ(pops, 1) << "no second recording began";
        platform().audioInput.feed(0.5, 0.5f);
        platform().audioInput.endTail();
        platform().mainQueue.runPending();
        EXPECT_EQ(dictation().state(), c.state);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(dictation().statusLine(), c.status);
        platform().soundPlayer.played.clear();
    }
}

TEST_F(RecordingTailTest, QuittingWhileTheTailComesInKeepsTheRecording) {
    test::writeFile(h.paths.lastRecording, QByteArray(1000, 'o'));  // an older one
    recordAndStop();
    platform().audioInput.feed(0.25, 0.5f);
    h.app.reset();
    EXPECT_NEAR(double(QFileInfo(h.paths.lastRecording).size()), double(kHeader) + 1.75 * kBytesPerSecond, 4);
    EXPECT_TRUE(h.log().contains("Afgesloten tijdens het afronden van een opname: bewaard als laatste-opname.wav"));
}

}  // namespace
