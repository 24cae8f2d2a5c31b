#pragma once

#include "platform/SoundPlayer.h"

#include <optional>

struct ca_context;

namespace talvo {

// Alert sounds from the desktop's sound theme (freedesktop naming) through libcanberra.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const QString& name, float volume) override;

    // The theme event that stands in for a sound name, if there is one.
    static std::optional<QString> eventFor(const QString& name);
    // libcanberra's volume property: decibels from a linear 0...1 volume, none for silence.
    static std::optional<QString> decibels(float volume);

private:
    ca_context* context_ = nullptr;
};

}  // namespace talvo
