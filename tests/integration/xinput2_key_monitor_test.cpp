// The XInput2 key monitor on a real X server: exact keys pressed through XTest by another
// client arrive as the right virtual codes and flags; keys Talvo announces as its own do
// not arrive at all.
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/XInput2KeyMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// X11 after Qt.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace talvo;

namespace {

constexpr auto F = KeyEvent::Type::FlagsChanged;
constexpr auto K = KeyEvent::Type::KeyDown;
constexpr auto U = KeyEvent::Type::KeyUp;

bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Presses one exact key from another X client, as a user's keyboard would.
void xtestKey(unsigned keycode, const char* how) {
    const QString tool = qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/tests/xtest-key");
    ASSERT_EQ(QProcess::execute(tool, {QString::number(keycode), QString::fromLatin1(how)}), 0);
}

struct Expected {
    KeyEvent::Type type;
    std::uint16_t keyCode;
    ModifierFlags flags;
    const char* characters = "";
};

class XInput2KeyMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_EQ(monitor.start([this](const KeyEvent& e) { events.push_back(e); }), KeyMonitor::Availability::Running);
    }

    // Waits for exactly these events (and checks nothing more came), then forgets them.
    void expectEvents(const std::vector<Expected>& expected) {
        EXPECT_TRUE(spinUntil([&] { return events.size() >= expected.size(); }))
            << "got " << events.size() << " of " << expected.size() << " events";
        // Anything extra would be in by now: the server sends in order.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(events.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "event " << i);
            EXPECT_EQ(events[i].type, expected[i].type);
            EXPECT_EQ(events[i].keyCode, expected[i].keyCode);
            EXPECT_EQ(events[i].modifierFlags, expected[i].flags);
            EXPECT_EQ(events[i].charactersIgnoringModifiers, QString::fromUtf8(expected[i].characters));
            EXPECT_FALSE(events[i].isARepeat);
        }
        events.clear();
    }

    SyntheticKeyLedger ownKeys;
    XInput2KeyMonitor monitor{ownKeys};
    std::vector<KeyEvent> events;
};

TEST_F(XInput2KeyMonitorTest, ExactKeysArriveAsVirtualCodesWithFlags) {
    struct Case {
        unsigned x;
        std::vector<Expected> events;
    };
    const Case taps[] = {
        {134, {{F, 54, kFlagCommand}, {F, 54, kFlagNone}}},  // right Command
        {133, {{F, 55, kFlagCommand}, {F, 55, kFlagNone}}},  // left Command
        {37, {{F, 59, kFlagControl}, {F, 59, kFlagNone}}},     {105, {{F, 62, kFlagControl}, {F, 62, kFlagNone}}},
        {108, {{F, 61, kFlagOption}, {F, 61, kFlagNone}}},     {62, {{F, 60, kFlagShift}, {F, 60, kFlagNone}}},
        {66, {{F, 57, kFlagNone}, {F, 57, kFlagNone}}},       // Caps Lock
        {71, {{K, 96, kFlagNone}, {U, 96, kFlagNone}}},       // F5: no text
        {94, {{K, 10, kFlagNone, "<"}, {U, 10, kFlagNone}}},  // less/section, us layout
        {38, {{K, 0, kFlagNone, "a"}, {U, 0, kFlagNone}}},     {65, {{K, 49, kFlagNone, " "}, {U, 49, kFlagNone}}},
        {9, {{K, 53, kFlagNone, "\x1b"}, {U, 53, kFlagNone}}},
    };
    for (const Case& c : taps) {
        SCOPED_TRACE(c.x);
        xtestKey(c.x, "tap");
        expectEvents(c.events);
    }
}

TEST_F(XInput2KeyMonitorTest, TracksFlagsAcrossLeftAndRightHeldTogether) {
    xtestKey(133, "down");
    xtestKey(134, "down");
    xtestKey(133, "up");
    expectEvents({{F, 55, kFlagCommand}, {F, 54, kFlagCommand}, {F, 55, kFlagCommand}});
    // Shift with a letter: the flags of both held keys, the letter without Shift.
    xtestKey(50, "down");
    xtestKey(38, "tap");
    expectEvents({{F, 56, kFlagCommand | kFlagShift},
                  {K, 0, kFlagCommand | kFlagShift, "a"},
                  {U, 0, kFlagCommand | kFlagShift}});
    xtestKey(50, "up");
    xtestKey(134, "up");
    expectEvents({{F, 56, kFlagCommand}, {F, 54, kFlagNone}});
}

TEST_F(XInput2KeyMonitorTest, FollowsALayoutChange) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // The key after T types z on a German keyboard; its code is where it sits.
    xtestKey(29, "tap");
    expectEvents({{K, 16, kFlagNone, "z"}, {U, 16, kFlagNone}});
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
}

TEST_F(XInput2KeyMonitorTest, IgnoresKeysTalvoSynthesizesItself) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The user holds right Command while Talvo pastes: it releases that key, then types
    // Ctrl+V, announcing each transition first as the synthesizer does.
    xtestKey(134, "down");
    expectEvents({{F, 54, kFlagCommand}});
    const std::pair<unsigned, bool> paste[] = {{134, false}, {37, true}, {55, true}, {55, false}, {37, false}};
    for (const auto& [keycode, press] : paste) {
        ownKeys.expect(keycode, press);
        XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);

    // None of it arrives, and the flags still say the user's key is down.
    xtestKey(71, "tap");
    expectEvents({{K, 96, kFlagCommand}, {U, 96, kFlagCommand}});
    // The same keys from another XTest client are the user's again.
    xtestKey(37, "tap");
    expectEvents({{F, 59, kFlagCommand | kFlagControl}, {F, 59, kFlagCommand}});
    xtestKey(134, "up");
    expectEvents({{F, 54, kFlagNone}});
}

}  // namespace
