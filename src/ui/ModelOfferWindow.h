#pragma once

#include "engines/LocalModel.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace talvo {

// The status text while the model comes in: "1,2 GB / 1,6 GB  (75%)". An expected size
// below 1 means the server did not say; the model's usual size stands in.
QString modelProgressText(double fraction, std::int64_t written, std::int64_t expected,
                          std::int64_t usualBytes = modelCatalog().front().shownBytes);

// The window that offers an offline model, named with its usual size: an explanation, a
// progress bar with a status
// line, and the decline and download buttons. Closing it only hides it. The buttons'
// actions are connected by whoever shows it. Worded in the interface language of its
// making.
class ModelOfferWindow final : public QWidget {
public:
    explicit ModelOfferWindow(const ModelCatalogEntry& model = modelCatalog().front(), QWidget* parent = nullptr);

    // Downloading: the download button goes, the decline button becomes Cancel, the
    // progress bar shows.
    void showDownloading();
    void showProgress(double fraction, std::int64_t written, std::int64_t expected);
    // The download failed with this description: red status, the download button back as
    // Retry.
    void showFailed(const QString& description);
    void showDone();

    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* explanation = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* declineButton = nullptr;
    QPushButton* downloadButton = nullptr;

private:
    void setStatus(const QString& text, bool failure);

    std::int64_t usualBytes_;
};

}  // namespace talvo
