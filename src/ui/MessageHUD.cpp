#include "ui/MessageHUD.h"

#include "platform/MainQueue.h"
#include "ui/PanelFlags.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {
constexpr int kWidth = 460;
// The text's box: 18 points in from the sides, 12 from top and bottom, and at least 40
// high; more where two lines of the font need it.
constexpr int kSideMargin = 18;
constexpr int kTopMargin = 12;
constexpr int kMinTextHeight = 40;
constexpr int kMaxLines = 2;
}  // namespace

// The rounded dark background and the message, laid out centred from the top of its
// box, word-wrapped, and cut off after the second line.
class MessageHUD::Panel final : public QWidget {
public:
    Panel() {
        makeFloatingPanel(*this);
        setObjectName(QStringLiteral("MessageHUD"));
        font_ = QApplication::font();
        font_.setPixelSize(15);
        font_.setWeight(QFont::Medium);
        const int twoLines = static_cast<int>(std::ceil(QFontMetricsF(font_).lineSpacing() * kMaxLines));
        textRect_ = QRect(kSideMargin, kTopMargin, kWidth - 2 * kSideMargin, std::max(kMinTextHeight, twoLines));
        setFixedSize(kWidth, textRect_.height() + 2 * kTopMargin);
    }

    void setText(const QString& text) {
        text_ = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.92f));
        p.drawRoundedRect(QRectF(rect()), 16, 16);

        QTextLayout layout(text_, font_);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (int i = 0; i < kMaxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textRect_.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        p.setPen(Qt::white);
        p.setClipRect(textRect_);
        layout.draw(&p, textRect_.topLeft());
    }

private:
    QString text_;
    QFont font_;
    QRect textRect_;
};

MessageHUD::MessageHUD(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

MessageHUD::~MessageHUD() {
    // A pending hide must not reach a HUD that is gone.
    if (hideTimer_) hideTimer_->cancel();
}

void MessageHUD::show(const QString& text, std::optional<double> autoHide) {
    if (!panel_) panel_ = std::make_unique<Panel>();
    text_ = text;
    panel_->setText(text);
    // The window's name is its message, for whatever reads windows rather than pixels.
    panel_->setWindowTitle(text);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        panel_->move(free.x() + free.width() / 2 - panel_->width() / 2,
                     free.y() + free.height() / 2 - panel_->height() / 2);
    }
    panel_->show();
    panel_->raise();

    // The previous message's hide no longer applies.
    if (hideTimer_) hideTimer_->cancel();
    hideTimer_.reset();
    if (autoHide) {
        // The handle is left in place: dropping it here would destroy the running closure.
        hideTimer_ = mainQueue_.after(*autoHide, [this] {
            if (panel_) panel_->hide();
        });
    }
}

void MessageHUD::hide() {
    if (hideTimer_) hideTimer_->cancel();
    hideTimer_.reset();
    if (panel_) panel_->hide();
}

QWidget* MessageHUD::panel() const { return panel_.get(); }

QString MessageHUD::text() const { return text_; }

}  // namespace talvo
