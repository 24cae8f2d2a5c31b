// Alert sounds through libcanberra into a private PulseAudio server, heard on the
// monitor of its default sink.
#include "platform/linux/CanberraSoundPlayer.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace talvo;

namespace {

// The loudest sample (0...1) that reaches the speakers while fn runs and a while after.
double peakWhile(const std::function<void()>& fn) {
    QProcess rec;
    rec.start("parec", {"-d", "speakers.monitor", "--format=s16le", "--rate=48000", "--channels=1", "--raw",
                        "--latency-msec=20"});
    EXPECT_TRUE(rec.waitForStarted());
    // Only once audio flows is the recorder surely listening.
    QByteArray pcm;
    while (pcm.size() < 9600 && rec.waitForReadyRead(3000)) pcm += rec.readAllStandardOutput();
    fn();
    // The theme's sounds are under two seconds long; this only waits for audio to pass.
    QThread::msleep(2200);
    rec.terminate();
    rec.waitForFinished(3000);
    pcm += rec.readAllStandardOutput();
    int peak = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const auto v = static_cast<qint16>(static_cast<quint8>(pcm[i]) | (static_cast<quint8>(pcm[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak / 32768.0;
}

TEST(SoundPlayerTest, NamesMapToThemeEventsAndVolumeToDecibels) {
    EXPECT_EQ(CanberraSoundPlayer::eventFor("Pop"), "message-new-instant");
    EXPECT_EQ(CanberraSoundPlayer::eventFor("Tink"), "bell");
    EXPECT_EQ(CanberraSoundPlayer::eventFor("Basso"), "dialog-error");
    EXPECT_EQ(CanberraSoundPlayer::eventFor("Glass"), std::nullopt);
    EXPECT_EQ(CanberraSoundPlayer::decibels(1.0f), "0.00");
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.5f), "-6.02");
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.0f), std::nullopt);
}

TEST(SoundPlayerTest, PlaysAtTheGivenVolumeAndUnknownNamesStaySilent) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"));
    CanberraSoundPlayer player;
    // The first sound also connects to the server and loads the theme.
    peakWhile([&] { player.play("Basso", 1.0f); });
    const double full = peakWhile([&] { player.play("Basso", 1.0f); });
    ASSERT_GT(full, 0.01) << "no sound reached the speakers";
    const double quarter = peakWhile([&] { player.play("Basso", 0.25f); });
    EXPECT_NEAR(quarter / full, 0.25, 0.05) << quarter << " / " << full;
    EXPECT_LT(peakWhile([&] { player.play("Glass", 1.0f); }), 0.001);
    EXPECT_LT(peakWhile([&] { player.play("Tink", 0.0f); }), 0.001);
}

}  // namespace
