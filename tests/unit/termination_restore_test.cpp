#include "AppHarness.h"

#include "dictation/Dictation.h"

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

TEST(TerminationTest, QuittingDuringARecordingGivesTheMusicBackAtOnce) {
    AppHarness h;
    h.writeConfig(R"({"duck_enabled": true, "duck_volume": 0.08})");
    Application& app = h.launch(enginesThatNeverFinish());
    app.dictation().toggle();
    ASSERT_TRUE(app.dictation().isRecording());
    h.platform.mainQueue.advance(0.15);  // mid-fade
    ASSERT_LT(h.platform.outputVolume.volumes[1], 0.5f);

    app.terminate();
    EXPECT_FLOAT_EQ(h.platform.outputVolume.volumes[1], 0.5f);
    const auto writes = h.platform.outputVolume.writes.size();
    h.platform.mainQueue.advance(1.0);
    EXPECT_EQ(h.platform.outputVolume.writes.size(), writes) << "no fade step after the restore";
}

}  // namespace
