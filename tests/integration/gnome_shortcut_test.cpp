// Talvo's GNOME keybinding in a real headless gnome-shell with gsd-media-keys: written
// through GSettings (dconf), fired by a real Super_R key event of mutter's seat.
#include "PumpEvents.h"

#include "platform/linux/GnomeKeybindings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr int kRightMeta = 126;  // evdev
constexpr int kRightCtrl = 97;

int press(int evdev) {
    QProcess p;
    p.start(QStringLiteral(TALVO_SOURCE_DIR "/tests/services/mutter-key.py"), {QString::number(evdev)});
    p.waitForFinished(10000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class GnomeShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")) << "needs run-with.sh gnome";
        // Stands in for talvo: notes each time the desktop runs the command.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/fired\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    int fired() const {
        QFile f(tmp + QStringLiteral("/fired"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return static_cast<int>(f.readAll().count("--toggle\n"));
    }

    QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    QString program = tmp + QStringLiteral("/talvo stand-in");
};

// A key GNOME keeps for itself (its overlay key: the left Super on GNOME 43, either Super
// on 48) is refused with the reason; every key reported bound runs the command once per press.
TEST_F(GnomeShortcutTest, EveryBoundKeyRunsTalvosCommandOncePerPress) {
    struct Case {
        ShortcutKey key;
        int evdev;
    };
    const Case cases[] = {
        {{KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, kRightMeta},
        {{KeyCode::RightControl, kFlagControl, QStringLiteral("Rechter Ctrl")}, kRightCtrl},
    };
    GnomeKeybindings gnome(program);
    ASSERT_TRUE(GnomeKeybindings::available());
    int boundKeys = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.label.toStdString());
        const auto bound = gnome.bind(c.key, true);
        if (bound.state == ShortcutBinding::State::Unavailable) {
            EXPECT_TRUE(bound.text.contains(QStringLiteral("activiteitenoverzicht"))) << bound.text.toStdString();
            continue;
        }
        ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();
        ++boundKeys;
        // gsd-media-keys takes the new entry in its own time, longer on a loaded machine:
        // press until one fires.
        const int start = fired();
        bool firing = false;
        const QDeadlineTimer patience(std::chrono::minutes(1));
        while (!firing && !patience.hasExpired()) {
            ASSERT_EQ(press(c.evdev), 0);
            firing = pumpUntil([&] { return fired() > start; }, 1s);
        }
        ASSERT_TRUE(firing) << "the binding never fired";
        // From then on: one press, one command.
        const int before = fired();
        ASSERT_EQ(press(c.evdev), 0);
        ASSERT_TRUE(pumpUntil([&] { return fired() == before + 1; })) << fired();
    }
    EXPECT_GE(boundKeys, 1);
}

}  // namespace
