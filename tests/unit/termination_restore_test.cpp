#include "FakePlatform.h"

#include "app/AppDelegate.h"

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

TEST(TerminationTest, QuittingDuringARecordingGivesTheMusicBackAtOnce) {
    FakePlatform platform;
    AppDelegate delegate(platform.services());
    ASSERT_EQ(delegate.recorder.start(), std::nullopt);
    delegate.ducker.duck(0.08f);
    platform.mainQueue.advance(0.15);  // mid-fade
    ASSERT_LT(platform.outputVolume.volumes[1], 0.5f);

    delegate.applicationWillTerminate();
    EXPECT_FLOAT_EQ(platform.outputVolume.volumes[1], 0.5f);
    const auto writes = platform.outputVolume.writes.size();
    platform.mainQueue.advance(1.0);
    EXPECT_EQ(platform.outputVolume.writes.size(), writes) << "no fade step after the restore";
}

}  // namespace
