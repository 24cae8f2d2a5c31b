#include "ui/RecordingHUD.h"

#include "base/Language.h"
#include "ui/LevelView.h"
#include "ui/PanelFlags.h"
#include "ui/PillLabel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace talvo {

namespace {

void usePixelSize(QWidget& widget, int pixels) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    widget.setFont(font);
}

}  // namespace

RecordingHUD::RecordingHUD()
    : levelView_(std::make_unique<LevelView>()),
      transcribing_(std::make_unique<PillLabel>()),
      hint_(std::make_unique<PillLabel>()) {}

RecordingHUD::~RecordingHUD() = default;

QLabel* RecordingHUD::hint() const { return hint_.get(); }
QLabel* RecordingHUD::transcribingLabel() const { return transcribing_.get(); }

void RecordingHUD::ensurePanel() {
    if (panel_) return;
    panel_ = std::make_unique<QWidget>();
    makeFloatingPanel(*panel_);
    panel_->setObjectName(QStringLiteral("RecordingHUD"));
    transcribing_->setObjectName(QStringLiteral("transcribingLabel"));
    usePixelSize(*transcribing_, 13);
    // The transcribing capsule takes exactly the meter's place.
    transcribing_->setFixedSize(levelView_->sizeHint());
    hint_->setObjectName(QStringLiteral("escapeHint"));
    usePixelSize(*hint_, 11);
    hint_->setContentsMargins(12, 3, 12, 3);
    // The panel is exactly its capsules, stacked and centred.
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(levelView_.get(), 0, Qt::AlignHCenter);
    layout->addWidget(transcribing_.get(), 0, Qt::AlignHCenter);
    layout->addWidget(hint_.get(), 0, Qt::AlignHCenter);
}

void RecordingHUD::show(Position position) {
    levelView_->reset();
    present(Showing::Recording, position);
}

void RecordingHUD::showTranscribing(Position position) { present(Showing::Transcribing, position); }

void RecordingHUD::present(Showing showing, Position position) {
    ensurePanel();
    showing_ = showing;
    const bool recording = showing == Showing::Recording;
    // In the language of the moment.
    hint_->setText(t(QStringLiteral("Esc = annuleren"), QStringLiteral("Esc = cancel")));
    transcribing_->setText(t(QStringLiteral("Transcriberen…"), QStringLiteral("Transcribing…")));
    levelView_->setVisible(recording);
    hint_->setVisible(recording);
    transcribing_->setVisible(!recording);
    panel_->layout()->activate();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        const int x = free.x() + free.width() / 2 - panel_->width() / 2;
        const int y =
            position == Position::Top ? free.y() + kEdgeGap : free.y() + free.height() - kEdgeGap - panel_->height();
        panel_->move(x, y);
    }
    panel_->show();
    panel_->raise();
}

void RecordingHUD::hide() {
    showing_ = Showing::Nothing;
    if (panel_) panel_->hide();
}

RecordingHUD::Showing RecordingHUD::showing() const {
    return panel_ && panel_->isVisible() ? showing_ : Showing::Nothing;
}

void RecordingHUD::push(float level) { levelView_->push(level); }

}  // namespace talvo
