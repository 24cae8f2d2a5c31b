#pragma once

#include "platform/SoundPlayer.h"

#include <memory>
#include <optional>

namespace talvo {

// Alert sounds from the desktop's sound theme (freedesktop naming) through libcanberra.
// libcanberra connects to the sound server and reads the theme inside its play call, which
// a hung server holds for half a minute: the calls run on a thread of their own, and
// play() only hands the sound over.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    // Does not wait for a sound call under way: a hung server must not hold up quitting.
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const QString& name, float volume) override;

    // The theme event that stands in for a sound name, if there is one.
    static std::optional<QString> eventFor(const QString& name);
    // libcanberra's volume property: decibels from a linear 0...1 volume, none for silence.
    static std::optional<QString> decibels(float volume);

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
};

}  // namespace talvo
