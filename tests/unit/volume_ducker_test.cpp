#include "ManualMainQueue.h"

#include "audio/VolumeDucker.h"
#include "platform/OutputVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace talvo;
using talvo::test::ManualMainQueue;

namespace {

// Output devices with a volume each; remembers every write in order. Reads answer
// through the main queue, or when the test says so while `holdReads` is set (a server
// that has not answered yet).
class FakeOutputVolume final : public OutputVolume {
public:
    explicit FakeOutputVolume(MainQueue& queue) : queue_(queue) {}

    std::optional<DeviceId> defaultId = 1;
    std::map<DeviceId, float> volumes{{1, 0.5f}};
    bool readsFail = false;
    bool holdReads = false;
    int reads = 0;
    std::vector<std::pair<DeviceId, float>> writes;
    std::vector<double> flushes;

    void read(std::optional<DeviceId> device, ReadHandler done) override {
        ++reads;
        auto answer = [this, device, done = std::move(done)] {
            const std::optional<DeviceId> id = device ? device : defaultId;
            if (readsFail || !id || !volumes.count(*id)) {
                done(std::nullopt);
            } else {
                done(Reading{*id, volumes[*id]});
            }
        };
        if (holdReads) {
            held_.push_back(std::move(answer));
        } else {
            queue_.post(std::move(answer));
        }
    }
    void write(DeviceId device, float value) override {
        writes.emplace_back(device, value);
        if (volumes.count(device)) volumes[device] = value;
    }
    bool flush(double seconds) override {
        flushes.push_back(seconds);
        return true;
    }
    // The server answers the reads it held, with the volumes it has now.
    void answerReads() {
        for (auto& answer : std::exchange(held_, {})) queue_.post(std::move(answer));
    }

private:
    MainQueue& queue_;
    std::vector<std::function<void()>> held_;
};

using Writes = std::vector<std::pair<OutputVolume::DeviceId, float>>;

// The 15 values of a fade, computed the way the ducker must: in float, clamped.
Writes fadeValues(OutputVolume::DeviceId device, float from, float to) {
    Writes out;
    for (int k = 1; k <= 15; ++k) {
        out.emplace_back(device, std::clamp(from + (to - from) * (static_cast<float>(k) / 15.0f), 0.0f, 1.0f));
    }
    return out;
}

struct VolumeDuckerTest : ::testing::Test {
    ManualMainQueue queue;
    FakeOutputVolume output{queue};
    VolumeDucker ducker{output, queue};

    Writes takeWrites() { return std::exchange(output.writes, {}); }
};

TEST_F(VolumeDuckerTest, DuckAndRestoreFadeIn15StepsOf30ms) {
    ducker.duck(0.08f);
    EXPECT_TRUE(output.writes.empty()) << "the first step comes one interval later";
    queue.advance(0.03);
    EXPECT_EQ(output.writes.size(), 1u);
    queue.advance(0.42);
    EXPECT_EQ(takeWrites(), fadeValues(1, 0.5f, 0.08f));
    EXPECT_FLOAT_EQ(output.volumes[1], 0.08f);
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty()) << "the fade ends after 15 writes";
    EXPECT_EQ(queue.activeTimers(), 0u);

    const float ducked = output.volumes[1];
    ducker.restore();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, ducked, 0.5f));
    EXPECT_FLOAT_EQ(output.volumes[1], 0.5f);

    ducker.restore();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty()) << "a second restore has nothing to give back";
}

TEST_F(VolumeDuckerTest, NothingHappensWhenThereIsNothingToLower) {
    struct Case {
        const char* name;
        std::function<void(FakeOutputVolume&)> setUp;
    };
    const Case cases[] = {
        {"already below the target", [](FakeOutputVolume& o) { o.volumes[1] = 0.05f; }},
        {"exactly at the target", [](FakeOutputVolume& o) { o.volumes[1] = 0.08f; }},
        {"no default device", [](FakeOutputVolume& o) { o.defaultId.reset(); }},
        {"device without volume", [](FakeOutputVolume& o) { o.defaultId = 9; }},
        {"volume unreadable", [](FakeOutputVolume& o) { o.readsFail = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutputVolume out(queue);
        VolumeDucker d(out, queue);
        c.setUp(out);
        d.duck(0.08f);
        d.restore();
        d.restoreImmediately();
        queue.advance(1.0);
        EXPECT_TRUE(out.writes.empty());
    }
}

TEST_F(VolumeDuckerTest, SecondDuckWhileDuckedDoesNothing) {
    ducker.duck(0.08f);
    queue.advance(0.45);
    takeWrites();
    ducker.duck(0.01f);
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());
    ducker.restore();
    queue.advance(0.45);
    EXPECT_FLOAT_EQ(output.volumes[1], 0.5f);
}

TEST_F(VolumeDuckerTest, RestoreMidFadeTakesOverFromTheVolumeReached) {
    ducker.duck(0.08f);
    queue.advance(0.15);  // 5 of 15 steps
    const Writes duckSteps = takeWrites();
    ASSERT_EQ(duckSteps.size(), 5u);
    const float reached = duckSteps.back().second;

    ducker.restore();
    queue.advance(1.0);
    EXPECT_EQ(takeWrites(), fadeValues(1, reached, 0.5f)) << "the duck fade stops, the restore runs alone";
}

TEST_F(VolumeDuckerTest, DuckDuringARestoreFadeKeepsTheUsersVolume) {
    ducker.duck(0.08f);
    queue.advance(0.45);
    ducker.restore();
    queue.advance(0.15);
    const float reached = output.volumes[1];
    ASSERT_LT(reached, 0.5f);
    takeWrites();

    ducker.duck(0.08f);
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, reached, 0.08f)) << "ducks from where the restore had got to";
    const float ducked = output.volumes[1];
    ducker.restore();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, ducked, 0.5f)) << "and the user still gets 0.5 back, not " << reached;
}

TEST_F(VolumeDuckerTest, RestoreImmediatelyPutsTheVolumeBackAtOnce) {
    // While ducked, mid-fade.
    ducker.duck(0.08f);
    queue.advance(0.09);
    takeWrites();
    ducker.restoreImmediately();
    EXPECT_EQ(takeWrites(), (Writes{{1, 0.5f}}));
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty()) << "the fade is cancelled";

    // While a restore fade runs: the music must not stay where the fade had got to.
    ducker.duck(0.08f);
    queue.advance(0.45);
    ducker.restore();
    queue.advance(0.09);
    takeWrites();
    ducker.restoreImmediately();
    EXPECT_EQ(takeWrites(), (Writes{{1, 0.5f}}));
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());

    // Once everything is back there is nothing left to do.
    ducker.restoreImmediately();
    EXPECT_TRUE(output.writes.empty());
}

TEST_F(VolumeDuckerTest, WrittenVolumesAreClamped) {
    output.volumes[1] = 1.2f;
    ducker.duck(0.5f);
    queue.advance(0.45);
    const Writes down = takeWrites();
    EXPECT_EQ(down, fadeValues(1, 1.2f, 0.5f));
    EXPECT_FLOAT_EQ(down.front().second, 1.0f);
    ducker.restoreImmediately();
    EXPECT_EQ(takeWrites(), (Writes{{1, 1.0f}}));

    output.volumes[1] = 0.5f;
    ducker.duck(-0.5f);
    queue.advance(0.45);
    const Writes below = takeWrites();
    EXPECT_EQ(below, fadeValues(1, 0.5f, -0.5f));
    EXPECT_FLOAT_EQ(below.back().second, 0.0f);
}

TEST_F(VolumeDuckerTest, RestoreGoesToTheDeviceThatWasDucked) {
    output.volumes[2] = 0.7f;
    ducker.duck(0.08f);
    queue.advance(0.45);
    takeWrites();
    output.defaultId = 2;  // the user switched outputs during the recording
    const float ducked = output.volumes[1];
    ducker.restore();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, ducked, 0.5f));
    EXPECT_FLOAT_EQ(output.volumes[2], 0.7f);
}

TEST_F(VolumeDuckerTest, DuckOfANewDeviceDuringARestoreFadeFinishesTheOldRestore) {
    output.volumes[2] = 0.7f;
    ducker.duck(0.08f);
    queue.advance(0.45);
    ducker.restore();
    queue.advance(0.09);
    output.defaultId = 2;
    ducker.duck(0.08f);  // the one fade timer moves to the new device
    queue.runPending();
    EXPECT_FLOAT_EQ(output.volumes[1], 0.5f) << "the old device must not stay half way";
    queue.advance(0.45);
    EXPECT_FLOAT_EQ(output.volumes[2], 0.08f);
    EXPECT_FLOAT_EQ(output.volumes[1], 0.5f);
}

TEST_F(VolumeDuckerTest, RestoreFadesUpFromSilenceWhenTheVolumeCannotBeRead) {
    ducker.duck(0.08f);
    queue.advance(0.45);
    takeWrites();
    output.readsFail = true;
    ducker.restore();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, 0.0f, 0.5f));
}

TEST_F(VolumeDuckerTest, ASlowServerGetsOneReadingAtATimeAndAStopBeforeItAnswersLowersNothing) {
    output.holdReads = true;
    // Presses and stops while the server has not answered: one reading is asked for, and
    // a duck called off before it came does nothing when it does.
    for (int i = 0; i < 5; ++i) {
        ducker.duck(0.08f);
        ducker.duck(0.08f);
        ducker.restore();
    }
    EXPECT_EQ(output.reads, 1);
    output.answerReads();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());

    // A duck asked for again while that reading is on its way goes ahead with it.
    ducker.duck(0.08f);
    ducker.restore();
    ducker.duck(0.08f);
    EXPECT_EQ(output.reads, 2);
    output.answerReads();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, 0.5f, 0.08f));

    // Until the restore's reading is in, no fade runs.
    const float ducked = output.volumes[1];
    ducker.restore();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());
    output.answerReads();
    queue.advance(0.45);
    EXPECT_EQ(takeWrites(), fadeValues(1, ducked, 0.5f));
}

TEST_F(VolumeDuckerTest, QuittingBeforeTheRestoresReadingArrivesGivesTheVolumeBackWithABoundedWait) {
    ducker.duck(0.08f);
    queue.advance(0.45);
    takeWrites();
    output.holdReads = true;
    ducker.restore();
    ducker.restoreImmediately();
    EXPECT_EQ(takeWrites(), (Writes{{1, 0.5f}}));
    ASSERT_EQ(output.flushes.size(), 1u);
    EXPECT_GT(output.flushes[0], 0.0);
    EXPECT_LE(output.flushes[0], 1.0) << "quitting may wait for the server only so long";
    output.answerReads();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty()) << "the late reading starts no fade";

    // Nothing owed: nothing written, nothing waited for.
    ducker.restoreImmediately();
    EXPECT_EQ(output.flushes.size(), 1u);
}

TEST_F(VolumeDuckerTest, QuittingBeforeTheDucksReadingArrivesLeavesTheVolumeAlone) {
    output.holdReads = true;
    ducker.duck(0.08f);
    ducker.restoreImmediately();
    output.answerReads();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());
    EXPECT_TRUE(output.flushes.empty());
}

TEST(VolumeDuckerLifetimeTest, FadeStopsWhenTheDuckerIsGone) {
    ManualMainQueue queue;
    FakeOutputVolume output(queue);
    {
        VolumeDucker ducker(output, queue);
        ducker.duck(0.08f);
        queue.advance(0.06);
    }
    const auto written = output.writes.size();
    queue.advance(1.0);
    EXPECT_EQ(output.writes.size(), written);
}

TEST(VolumeDuckerLifetimeTest, AReadingThatArrivesAfterTheDuckerIsGoneIsIgnored) {
    ManualMainQueue queue;
    FakeOutputVolume output(queue);
    output.holdReads = true;
    {
        VolumeDucker ducker(output, queue);
        ducker.duck(0.08f);
    }
    output.answerReads();
    queue.advance(1.0);
    EXPECT_TRUE(output.writes.empty());
}

}  // namespace
