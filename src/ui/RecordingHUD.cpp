#include "ui/RecordingHUD.h"

#include "ui/LevelView.h"
#include "ui/PanelFlags.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace talvo {

RecordingHUD::RecordingHUD() : levelView_(std::make_unique<LevelView>()) { levelView_->setGeometry(0, 0, 190, 38); }

RecordingHUD::~RecordingHUD() = default;

void RecordingHUD::show() {
    if (!panel_) {
        panel_ = std::make_unique<QWidget>();
        makeFloatingPanel(*panel_);
        panel_->setObjectName(QStringLiteral("RecordingHUD"));
        panel_->resize(190, 38);
        levelView_->setParent(panel_.get());
        levelView_->setGeometry(0, 0, 190, 38);
    }
    levelView_->reset();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        const int x = free.x() + free.width() / 2 - 95;
        const int y = free.y() + free.height() - 56 - 38;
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
