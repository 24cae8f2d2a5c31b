// The hotkey as run-time bindings of a real headless sway, fired by keys of a virtual
// keyboard with the seat's keymap.
#include "PumpEvents.h"

#include "platform/linux/SwayShortcuts.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr int kRightMeta = 126;  // evdev codes
constexpr int kF12 = 88;

int run(const QString& program, const QStringList& args) { return test::runPumping(program, args).status; }

int keys(const QStringList& events) {
    return run(qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/tests/wl-key"), events);
}

QString key(int code, const char* direction) { return QString::number(code) + QLatin1Char(':') + direction; }

class SwayShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "needs run-with.sh sway";
        QObject::connect(&sway, &ShortcutService::pressed, [this] { heard += QLatin1Char('P'); });
        QObject::connect(&sway, &ShortcutService::released, [this] { heard += QLatin1Char('R'); });
        QObject::connect(&sway, &ShortcutService::toggled, [this] { heard += QLatin1Char('T'); });
    }

    SwayShortcuts sway{qEnvironmentVariable("SWAYSOCK")};
    QString heard;
};

TEST_F(SwayShortcutsTest, RightSuperAloneFiresPressAndRelease) {
    const auto binding = sway.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, false);
    ASSERT_EQ(binding.state, ShortcutBinding::State::Bound) << binding.text.toStdString();
    EXPECT_TRUE(binding.text.contains(QStringLiteral("Rechter Super")));

    // One keyboard for both: a virtual keyboard that goes away lets go of its keys.
    ASSERT_EQ(keys({key(kRightMeta, "down"), key(kRightMeta, "up")}), 0);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 3; })) << heard.toStdString();
    EXPECT_EQ(heard, QStringLiteral("PRT"));
    // Inside Super_R+a sway still fires the press, but neither release nor toggle.
    heard.clear();
    ASSERT_EQ(keys({key(kRightMeta, "down"), key(30, "down"), key(30, "up"), key(kRightMeta, "up"),
                    key(kRightMeta, "down"), key(kRightMeta, "up")}),
              0);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 4; })) << heard.toStdString();
    EXPECT_EQ(heard, QStringLiteral("PPRT")) << heard.toStdString();
}

TEST_F(SwayShortcutsTest, AnotherKeyReplacesTheBindingAndUnbindRemovesIt) {
    ASSERT_EQ(sway.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, false).state,
              ShortcutBinding::State::Bound);
    ASSERT_EQ(sway.bind({111, kFlagNone, QStringLiteral("F12")}, false).state, ShortcutBinding::State::Bound);
    // Right Super no longer fires; F12 after it does, on the same ordered event stream.
    ASSERT_EQ(keys({key(kRightMeta, "down"), key(kRightMeta, "up"), key(kF12, "down"), key(kF12, "up")}), 0);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, QStringLiteral("PRT"));

    sway.unbind();
    heard.clear();
    ASSERT_EQ(sway.bind({KeyCode::RightShift, kFlagShift, QStringLiteral("Rechter Shift")}, false).state,
              ShortcutBinding::State::Bound);
    ASSERT_EQ(keys({key(kF12, "down"), key(kF12, "up"), key(54, "down"), key(54, "up")}), 0);  // 54: right Shift
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, QStringLiteral("PRT"));
}

TEST_F(SwayShortcutsTest, AKeyWithoutANameOrACompositorIsUnavailableWithTheReason) {
    const auto fn = sway.bind({KeyCode::Function, kFlagFunction, QStringLiteral("Fn")}, false);
    EXPECT_EQ(fn.state, ShortcutBinding::State::Unavailable);
    EXPECT_TRUE(fn.text.contains(QStringLiteral("Fn")));

    SwayShortcuts gone(qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/no-sway.sock"));
    const auto missing = gone.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, false);
    EXPECT_EQ(missing.state, ShortcutBinding::State::Unavailable);
    EXPECT_TRUE(missing.text.contains(QStringLiteral("no-sway.sock")));
}

}  // namespace
