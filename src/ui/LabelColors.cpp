#include "ui/LabelColors.h"

#include <QPalette>
#include <QWidget>

#include <cmath>

namespace talvo {
namespace {

void fadeText(QWidget& label, double opacity) {
    QPalette palette = label.palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor& colour) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text colour at `opacity`, as it shows over the background.
QColor over(const QColor& text, const QColor& background, double opacity) {
    const auto mix = [&](double t, double b) { return opacity * t + (1 - opacity) * b; };
    return QColor::fromRgbF(static_cast<float>(mix(text.redF(), background.redF())),
                            static_cast<float>(mix(text.greenF(), background.greenF())),
                            static_cast<float>(mix(text.blueF(), background.blueF())));
}

constexpr double kTertiaryOpacity = 0.35;
constexpr double kReadableContrast = 4.5;

}  // namespace

void useFinePrintColor(QWidget& label) {
    const QPalette palette = label.palette();
    const QColor text = palette.color(QPalette::WindowText);
    const QColor background = palette.color(QPalette::Window);
    double opacity = kTertiaryOpacity;
    while (opacity < 1.0 && contrast(over(text, background, opacity), background) < kReadableContrast) opacity += 0.01;
    fadeText(label, std::min(opacity, 1.0));
}

void useSecondaryLabelColor(QWidget& label) { fadeText(label, 0.55); }
void useTertiaryLabelColor(QWidget& label) { fadeText(label, kTertiaryOpacity); }

}  // namespace talvo
