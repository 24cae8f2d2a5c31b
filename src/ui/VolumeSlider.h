#pragma once

#include <QSlider>

namespace talvo {

// A horizontal slider over a range of real numbers. QSlider counts in whole steps, so
// the range is cut into steps of 1/10000: far finer than a drag can pick, and fine
// enough that a volume read from the configuration shows the right per cent.
class VolumeSlider final : public QSlider {
public:
    VolumeSlider(double minimum, double maximum, double value, QWidget* parent = nullptr);

    double doubleValue() const;
    // Clamped to the range like any slider value; NaN counts as the minimum.
    void setDoubleValue(double value);

    static constexpr double kStepsPerUnit = 10000.0;
};

}  // namespace talvo
