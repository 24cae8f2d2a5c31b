#include "ui/VolumeSlider.h"

#include <cmath>

namespace talvo {
namespace {

int toSteps(double value) {
    if (std::isnan(value)) return 0;
    const double steps = std::round(value * VolumeSlider::kStepsPerUnit);
    // Far outside the range: let the slider clamp without overflowing an int.
    if (steps > 1e9) return 1000000000;
    if (steps < -1e9) return -1000000000;
    return static_cast<int>(steps);
}

}  // namespace

VolumeSlider::VolumeSlider(double minimum, double maximum, double value, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    setRange(toSteps(minimum), toSteps(maximum));
    setDoubleValue(value);
}

double VolumeSlider::doubleValue() const { return value() / kStepsPerUnit; }

void VolumeSlider::setDoubleValue(double value) { setValue(std::isnan(value) ? minimum() : toSteps(value)); }

}  // namespace talvo
