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
// 460 wide, wider for a longer text up to 640, and then as many lines as it needs.
constexpr int kMinWidth = 460;
constexpr int kMaxWidth = 640;
// The text's box: 18 points in from the sides, 12 from top and bottom, and at least 40
// high or two lines of the font, whichever is more.
constexpr int kSideMargin = 18;
constexpr int kTopMargin = 12;
constexpr int kMinTextHeight = 40;
constexpr int kMinLines = 2;
}  // namespace

// The rounded dark background and the message, word-wrapped and centred in its box. The
// panel takes the size the text needs, so none of it is ever cut off.
class MessageHUD::Panel final : public QWidget {
public:
    Panel() {
        makeFloatingPanel(*this);
        setObjectName(QStringLiteral("MessageHUD"));
        font_ = QApplication::font();
        font_.setPixelSize(15);
        font_.setWeight(QFont::Medium);
        minTextHeight_ =
            std::max(kMinTextHeight, static_cast<int>(std::ceil(QFontMetricsF(font_).lineSpacing() * kMinLines)));
        setText(QString());
    }

    void setText(const QString& text) {
        text_ = text;
        const auto natural = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text)));
        const int width = std::clamp(natural + 2 * kSideMargin, kMinWidth, kMaxWidth);
        const int textWidth = width - 2 * kSideMargin;
        layOut(textWidth);
        const int textHeight = std::max(minTextHeight_, static_cast<int>(std::ceil(layout_.boundingRect().height())));
        textRect_ = QRect(kSideMargin, kTopMargin, textWidth, textHeight);
        setFixedSize(width, textHeight + 2 * kTopMargin);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.92f));
        p.drawRoundedRect(QRectF(rect()), 16, 16);

        p.setPen(Qt::white);
        const qreal spare = textRect_.height() - layout_.boundingRect().height();
        layout_.draw(&p, QPointF(textRect_.left(), textRect_.top() + spare / 2));
    }

private:
    void layOut(int width) {
        layout_.clearLayout();
        layout_.setText(text_);
        layout_.setFont(font_);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout_.endLayout();
    }

    QString text_;
    QFont font_;
    int minTextHeight_ = kMinTextHeight;
    QTextLayout layout_;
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
