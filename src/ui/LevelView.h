#pragma once

#include <QWidget>

#include <vector>

namespace talvo {

// A capsule with a red recording dot and a scrolling meter of the last 30 levels
// (0...1, oldest at the left), bars growing up and down from the middle line.
class LevelView final : public QWidget {
public:
    static constexpr int kHistory = 30;

    explicit LevelView(QWidget* parent = nullptr);

    // Drops the oldest level and appends this one.
    void push(float level);
    // Every entry back to 0; the length stays.
    void reset();

    const std::vector<float>& history() const { return levels_; }

    // The capsule's drawing is measured for 190 × 38.
    QSize sizeHint() const override { return {190, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> levels_;
};

}  // namespace talvo
