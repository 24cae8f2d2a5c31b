// Talvo's GNOME keybinding in a real headless gnome-shell with gsd-media-keys: written
// through GSettings (dconf), fired by a real Super_R key event of mutter's seat.
#include "platform/linux/GnomeKeybindings.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

constexpr int kRightMeta = 126;  // evdev

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

int pressRightSuper() {
    QProcess p;
    p.start(QStringLiteral(TALVO_SOURCE_DIR "/tests/services/mutter-key.py"), {QString::number(kRightMeta)});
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

TEST_F(GnomeShortcutTest, RightSuperRunsTalvosCommandOncePerPress) {
    GnomeKeybindings gnome(program);
    ASSERT_TRUE(GnomeKeybindings::available());
    const auto bound = gnome.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, true);
    ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();

    // gsd-media-keys takes the new entry in its own time: press until one fires.
    bool firing = false;
    for (int attempt = 0; attempt < 20 && !firing; ++attempt) {
        ASSERT_EQ(pressRightSuper(), 0);
        firing = pumpUntil([&] { return fired() > 0; }, 1s);
    }
    ASSERT_TRUE(firing) << "the binding never fired";
    // From then on: one press, one command.
    const int before = fired();
    ASSERT_EQ(pressRightSuper(), 0);
    ASSERT_TRUE(pumpUntil([&] { return fired() == before + 1; })) << fired();
}

}  // namespace
