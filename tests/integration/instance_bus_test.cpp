// Talvo's methods on a real session bus, called by another process the way a desktop
// shortcut or a script calls them, reaching the dictation.
#include "AppHarness.h"
#include "PumpEvents.h"

#include "app/InstanceBus.h"
#include "dictation/Dictation.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

// gdbus call from a process of its own; the exit status once it ended.
int call(const QString& method) {
    return test::runPumping(QStringLiteral("gdbus"),
                            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                             InstanceBus::serviceName(), QStringLiteral("--object-path"), InstanceBus::objectPath(),
                             QStringLiteral("--method"), InstanceBus::interfaceName() + QLatin1Char('.') + method})
        .status;
}

class InstanceBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs run-with.sh keyring";
        app = &h.launch(test::enginesThatNeverFinish());
        ASSERT_TRUE(bus.publish());
    }
    DictationState state() const { return app->dictation().state(); }

    test::AppHarness h;
    Application* app = nullptr;
    InstanceBus bus{[this](InstanceCommand command) { app->perform(command); }};
};

TEST_F(InstanceBusTest, ToggleAndCancelFromAnotherProcessReachTheDictation) {
    ASSERT_EQ(call(QStringLiteral("Toggle")), 0);
    ASSERT_TRUE(pumpUntil([&] { return state() == DictationState::Recording; }));
    ASSERT_EQ(call(QStringLiteral("Cancel")), 0);
    EXPECT_TRUE(pumpUntil([&] { return state() == DictationState::Idle; }));
}

TEST_F(InstanceBusTest, StartAndStopActOnlyWhereTheyMeanSomething) {
    // A second Start while recording (a repeated press) keeps the recording.
    ASSERT_EQ(call(QStringLiteral("Start")), 0);
    ASSERT_EQ(call(QStringLiteral("Start")), 0);
    ASSERT_TRUE(pumpUntil([&] { return state() == DictationState::Recording; }));
    QApplication::processEvents();
    EXPECT_EQ(state(), DictationState::Recording);
    ASSERT_EQ(call(QStringLiteral("Stop")), 0);
    EXPECT_TRUE(pumpUntil([&] { return state() != DictationState::Recording; }));
    // Stop with no recording running starts nothing.
    app->dictation().cancel();
    ASSERT_EQ(call(QStringLiteral("Stop")), 0);
    QApplication::processEvents();
    EXPECT_NE(state(), DictationState::Recording);
}

TEST_F(InstanceBusTest, ASecondHolderOfTheNameIsRefusedAndTheFirstKeepsAnswering) {
    int calls = 0;
    InstanceBus second([&](InstanceCommand) { ++calls; });
    EXPECT_FALSE(second.publish());
    ASSERT_EQ(call(QStringLiteral("Toggle")), 0);
    EXPECT_TRUE(pumpUntil([&] { return state() == DictationState::Recording; }));
    EXPECT_EQ(calls, 0);
}

}  // namespace
