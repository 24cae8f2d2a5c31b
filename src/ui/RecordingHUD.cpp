#include "ui/RecordingHUD.h"

#include "ui/LevelView.h"
#include "ui/PanelFlags.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QWidget>

namespace talvo {

namespace {
// The gap between the pill and the bottom of the free area.
constexpr int kBottomGap = 56;
}  // namespace

RecordingHUD::RecordingHUD() : levelView_(std::make_unique<LevelView>()) {}

RecordingHUD::~RecordingHUD() = default;

void RecordingHUD::show() {
    if (!panel_) {
        panel_ = std::make_unique<QWidget>();
        makeFloatingPanel(*panel_);
        panel_->setObjectName(QStringLiteral("RecordingHUD"));
        // The panel is exactly the meter's capsule.
        auto* layout = new QHBoxLayout(panel_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(levelView_.get());
        layout->activate();
    }
    levelView_->reset();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        const int x = free.x() + free.width() / 2 - panel_->width() / 2;
        const int y = free.y() + free.height() - kBottomGap - panel_->height();
        panel_->move(x, y);
    }
    panel_->show();
    panel_->raise();
}

void RecordingHUD::hide() {
    if (panel_) panel_->hide();
}

void RecordingHUD::push(float level) { levelView_->push(level); }

}  // namespace talvo
