#pragma once

#include <QString>

namespace talvo {

// Named alert sounds ("Pop", "Tink", "Basso") at a linear volume 0...1. Plays in the
// background and never reports failure; an unknown name plays nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& name, float volume) = 0;
};

}  // namespace talvo
