#pragma once

#include <memory>

class QLabel;
class QWidget;

namespace talvo {

class LevelView;
class PillLabel;

// The dark pill at the bottom or top centre of the screen: while a recording runs a red
// dot and the live level meter with Escape's hint under it, while the recording is
// transcribed a "transcribing" capsule in the meter's place. The panel is made on first
// show and kept afterwards.
class RecordingHUD {
public:
    enum class Position { Bottom, Top };
    enum class Showing { Nothing, Recording, Transcribing };

    RecordingHUD();
    ~RecordingHUD();
    RecordingHUD(const RecordingHUD&) = delete;
    RecordingHUD& operator=(const RecordingHUD&) = delete;

    // The recording: a flat meter and the hint, the panel 56 points from the bottom (or
    // top) of the primary screen's free area, in front without taking the focus.
    void show(Position position = Position::Bottom);
    // The transcription of the recording just made, at the same place.
    void showTranscribing(Position position = Position::Bottom);
    void hide();
    void push(float level);

    Showing showing() const;

    // For tests and placement checks; null before the first show.
    QWidget* panel() const { return panel_.get(); }
    LevelView& levelView() const { return *levelView_; }
    QLabel* hint() const;
    QLabel* transcribingLabel() const;

    // The gap between the panel and the edge of the free area it sits at.
    static constexpr int kEdgeGap = 56;

private:
    void ensurePanel();
    void present(Showing showing, Position position);

    std::unique_ptr<QWidget> panel_;  // declared first: destroyed after its children below
    std::unique_ptr<LevelView> levelView_;
    std::unique_ptr<PillLabel> transcribing_;
    std::unique_ptr<PillLabel> hint_;
    Showing showing_ = Showing::Nothing;
};

}  // namespace talvo
