#pragma once

#include <memory>

class QWidget;

namespace talvo {

class LevelView;

// The dark pill near the bottom of the screen while a recording runs: a red dot and
// the live level meter. The panel is made on first show and kept afterwards.
class RecordingHUD {
public:
    RecordingHUD();
    ~RecordingHUD();
    RecordingHUD(const RecordingHUD&) = delete;
    RecordingHUD& operator=(const RecordingHUD&) = delete;

    // Flat meter, placed 56 points above the bottom of the primary screen's free area,
    // in front without taking the focus.
    void show();
    void hide();
    void push(float level);

    // For tests and placement checks; null before the first show.
    QWidget* panel() const { return panel_.get(); }
    LevelView& levelView() const { return *levelView_; }

private:
    std::unique_ptr<QWidget> panel_;  // declared first: destroyed after its child below
    std::unique_ptr<LevelView> levelView_;
};

}  // namespace talvo
