#include "ui/ModelOfferWindow.h"

#include "base/Language.h"
#include "ui/AppIcon.h"
#include "ui/FileSizeFormat.h"
#include "ui/LabelColors.h"
#include "ui/WindowFrames.h"

#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace talvo {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 250;
// The progress bar counts in thousandths.
constexpr int kProgressSteps = 1000;
// The system's red for error text.
const QColor kErrorRed(255, 59, 48);

QRect frame(int x, int y, int width, int height) { return frameFromBottom(x, y, width, height, kHeight); }

}  // namespace

QString modelProgressText(double fraction, std::int64_t written, std::int64_t expected) {
    const QString total = expected < 1 ? QStringLiteral("± 1,6 GB") : formatFileSize(expected);
    const auto percent = static_cast<long long>(std::trunc(fraction * 100));
    return formatFileSize(written) + QStringLiteral(" / ") + total + QStringLiteral("  (") + QString::number(percent) +
           QStringLiteral("%)");
}

ModelOfferWindow::ModelOfferWindow() {
    makeFixedTitledWindow(*this, kWidth, kHeight);
    setWindowTitle(QStringLiteral("Offline model"));

    icon = new QLabel(this);
    icon->setGeometry(frame(24, 160, 56, 56));
    icon->setPixmap(appIcon().pixmap(QSize(56, 56), devicePixelRatioF()));
    icon->setScaledContents(true);

    title = addLabel(*this, t(QStringLiteral("Gratis offline dicteren"), QStringLiteral("Free offline dictation")),
                     frame(96, 194, 340, 22), 15, QFont::Bold);

    explanation = addLabel(
        *this,
        t(QStringLiteral("Zonder API-sleutel gebruikt Talvo een taalmodel dat volledig op je eigen Mac draait — "
                         "gratis en privé. Dit model (± 1,6 GB) wordt eenmalig gedownload; daarna werkt dicteren "
                         "offline."),
          QStringLiteral("Without an API key, Talvo uses a language model that runs entirely on your own Mac — "
                         "free and private. This model (~1.6 GB) is downloaded once; after that, dictation works "
                         "offline.")),
        frame(96, 122, 342, 64), 12, QFont::Normal);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    useSecondaryLabelColor(*explanation);

    progress = new QProgressBar(this);
    progress->setGeometry(frame(24, 86, 412, 16));
    progress->setRange(0, kProgressSteps);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->hide();

    status = addLabel(*this, QString(), frame(24, 62, 412, 16), 11, QFont::Normal);
    useSecondaryLabelColor(*status);

    declineButton = new QPushButton(t(QStringLiteral("Niet nu"), QStringLiteral("Not now")), this);
    declineButton->setGeometry(frame(202, 18, 112, 30));
    downloadButton = new QPushButton(QStringLiteral("Download"), this);
    downloadButton->setGeometry(frame(322, 18, 116, 30));
    downloadButton->setDefault(true);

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
    status->setText(modelProgressText(fraction, written, expected));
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
}

}  // namespace talvo
