#include "ui/ModelOfferWindow.h"

#include "base/Language.h"
#include "ui/AppIcon.h"
#include "ui/FileSizeFormat.h"
#include "ui/FixedWindow.h"
#include "ui/LabelColors.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace talvo {
namespace {

// The window's width where the content needs no more; its height follows the content.
constexpr int kWidth = 460;
constexpr int kIconSize = 56;
// The progress bar counts in thousandths.
constexpr int kProgressSteps = 1000;
// The system's red for error text.
const QColor kErrorRed(255, 59, 48);

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// Hidden, the widget still holds its place, so the others do not move.
void keepPlaceWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
}

}  // namespace

QString modelProgressText(double fraction, std::int64_t written, std::int64_t expected, std::int64_t usualBytes) {
    const QString total = expected < 1 ? QStringLiteral("± ") + formatFileSize(usualBytes, QLocale(QLocale::Dutch))
                                       : formatFileSize(expected);
    const auto percent = static_cast<long long>(std::trunc(fraction * 100));
    return formatFileSize(written) + QStringLiteral(" / ") + total + QStringLiteral("  (") + QString::number(percent) +
           QStringLiteral("%)");
}

ModelOfferWindow::ModelOfferWindow(const ModelCatalogEntry& model, QWidget* parent)
    : QWidget(parent), usualBytes_(model.shownBytes) {
    setObjectName(QStringLiteral("modelOfferWindow"));
    makeFixedTitledWindow(*this);
    setWindowTitle(QStringLiteral("Offline model"));

    icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setPixmap(appIcon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    icon->setScaledContents(true);

    title = makeLabel(t(QStringLiteral("Gratis offline dicteren"), QStringLiteral("Free offline dictation")), 15,
                      QFont::Bold);
    title->setObjectName(QStringLiteral("title"));

    explanation = makeLabel(
        t(QStringLiteral("Zonder API-sleutel gebruikt Talvo een taalmodel dat volledig op je eigen computer draait — "
                         "gratis en privé. Dit model (%1, ± %2) wordt eenmalig gedownload; daarna werkt dicteren "
                         "offline.")
              .arg(model.name, formatFileSize(model.shownBytes, QLocale(QLocale::Dutch))),
          QStringLiteral("Without an API key, Talvo uses a language model that runs entirely on your own computer — "
                         "free and private. This model (%1, ~%2) is downloaded once; after that, dictation works "
                         "offline.")
              .arg(model.name, formatFileSize(model.shownBytes, QLocale(QLocale::English)))),
        12, QFont::Normal);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    useSecondaryLabelColor(*explanation);

    progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("progress"));
    progress->setFixedHeight(16);
    progress->setRange(0, kProgressSteps);
    progress->setValue(0);
    progress->setTextVisible(false);
    keepPlaceWhenHidden(*progress);
    progress->hide();

    status = makeLabel(QString(), 11, QFont::Normal);
    status->setObjectName(QStringLiteral("status"));
    // A failure's description may be long: it wraps, and the window grows to show it.
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setMinimumHeight(status->fontMetrics().height());
    useSecondaryLabelColor(*status);

    declineButton = new QPushButton(t(QStringLiteral("Niet nu"), QStringLiteral("Not now")));
    declineButton->setObjectName(QStringLiteral("declineButton"));
    declineButton->setMinimumSize(112, 30);
    downloadButton = new QPushButton(QStringLiteral("Download"));
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    downloadButton->setMinimumSize(116, 30);
    downloadButton->setDefault(true);
    keepPlaceWhenHidden(*downloadButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 34, 22, 18);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    words->addWidget(title);
    words->addWidget(explanation);
    top->addLayout(words, 1);
    column->addLayout(top);
    column->addSpacing(12);
    column->addWidget(progress);
    column->addWidget(status);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(declineButton);
    buttons->addWidget(downloadButton);
    column->addLayout(buttons);
    fitFixedWindow(*this, kWidth);

    // Return presses the download button while it is there, as its key equivalent.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, downloadButton, [this] {
            if (downloadButton->isVisible()) downloadButton->click();
        });
    }
}

void ModelOfferWindow::showDownloading() {
    downloadButton->hide();
    declineButton->setText(t(QStringLiteral("Annuleren"), QStringLiteral("Cancel")));
    progress->show();
    setStatus(t(QStringLiteral("Downloaden…"), QStringLiteral("Downloading…")), false);
}

void ModelOfferWindow::showProgress(double fraction, std::int64_t written, std::int64_t expected) {
    progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kProgressSteps)));
    status->setText(modelProgressText(fraction, written, expected, usualBytes_));
}

void ModelOfferWindow::showFailed(const QString& description) {
    progress->hide();
    setStatus(t(QStringLiteral("Download mislukt: "), QStringLiteral("Download failed: ")) + description, true);
    downloadButton->setText(t(QStringLiteral("Opnieuw"), QStringLiteral("Retry")));
    downloadButton->show();
}

void ModelOfferWindow::showDone() { setStatus(t(QStringLiteral("Klaar"), QStringLiteral("Done")), false); }

void ModelOfferWindow::setStatus(const QString& text, bool failure) {
    // Back to the window's own colours before fading or colouring them.
    status->setPalette(palette());
    if (failure) {
        QPalette red = status->palette();
        red.setColor(QPalette::WindowText, kErrorRed);
        status->setPalette(red);
    } else {
        useSecondaryLabelColor(*status);
    }
    status->setText(text);
    fitFixedWindow(*this, kWidth);
}

}  // namespace talvo
