#pragma once

#include "ui/ModelOfferWindow.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace talvo {

class ModelDownloader;

// Offers the offline model in a window whose buttons drive the downloader. Each offer ends
// at most once: with true when the model is in place, false when the user declines or
// cancels. A failed download leaves the offer open for a retry. Main thread only.
class ModelOffer {
public:
    // address: where the model comes from at the moment of a download (empty: the
    // built-in address); modelName: the catalog model offered (empty or unknown: the
    // default), asked at each offer.
    explicit ModelOffer(ModelDownloader& downloader, std::function<QString()> address = {},
                        std::function<QString()> modelName = {});
    // Closes the window shown; a running download goes on without reporting here.
    ~ModelOffer();
    ModelOffer(const ModelOffer&) = delete;
    ModelOffer& operator=(const ModelOffer&) = delete;

    // Shows a new offer window. It replaces the one shown, whose buttons stop acting and
    // whose completion is left to a download it had started.
    void offer(std::function<void(bool)> completion);

    // The window of the offer shown now; null once that offer has ended.
    ModelOfferWindow* window() const { return window_; }

private:
    struct Pending;
    void download(const std::shared_ptr<Pending>& pending);
    void decline(const std::shared_ptr<Pending>& pending);
    void end(const std::shared_ptr<Pending>& pending, bool ok);

    ModelDownloader& downloader_;
    std::function<QString()> address_;
    std::function<QString()> modelName_;
    QPointer<ModelOfferWindow> window_;
    // The context of the shown window's button connections: replacing it disconnects them.
    std::unique_ptr<QObject> buttons_;
};

}  // namespace talvo
