#include "ui/ModelOffer.h"

#include "engines/ModelDownloader.h"
#include "ui/FixedWindow.h"
#include "ui/ModelOfferWindow.h"

#include <QPushButton>

namespace talvo {
namespace {

// Closes the window for good once whatever event is running has returned (it may be
// one of the window's own buttons).
void dismiss(ModelOfferWindow* window) {
    if (!window) return;
    window->hide();
    window->deleteLater();
}

}  // namespace

struct ModelOffer::Pending {
    std::function<void(bool)> completion;
    ModelCatalogEntry model;
    QPointer<ModelOfferWindow> window;
    bool ended = false;
};

ModelOffer::ModelOffer(ModelDownloader& downloader, std::function<QString()> address,
                       std::function<QString()> modelName)
    : downloader_(downloader), address_(std::move(address)), modelName_(std::move(modelName)) {}

ModelOffer::~ModelOffer() {
    buttons_.reset();
    // The handlers reach this object; the download itself belongs to the downloader.
    downloader_.onProgress = nullptr;
    downloader_.onDone = nullptr;
    delete window_.data();
}

void ModelOffer::offer(std::function<void(bool)> completion) {
    // A new offer replaces the one shown; the old window's buttons lose their targets.
    buttons_.reset();
    dismiss(window_);

    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    pending->model = localModelEntry(modelName_ ? modelName_() : QString());
    auto* window = new ModelOfferWindow(pending->model);
    pending->window = window;
    window_ = window;

    buttons_ = std::make_unique<QObject>();
    QObject::connect(window->downloadButton, &QPushButton::clicked, buttons_.get(),
                     [this, pending] { download(pending); });
    QObject::connect(window->declineButton, &QPushButton::clicked, buttons_.get(),
                     [this, pending] { decline(pending); });
    presentWindow(*window);
}

void ModelOffer::download(const std::shared_ptr<Pending>& pending) {
    const QPointer<ModelOfferWindow> window = pending->window;
    if (pending->ended || !window) return;
    window->showDownloading();
    downloader_.onProgress = [window](double fraction, std::int64_t written, std::int64_t expected) {
        if (window) window->showProgress(fraction, written, expected);
    };
    downloader_.onDone = [this, pending](std::optional<Error> failure) {
        if (failure) {
            // The user may retry or decline; the offer goes on.
            if (pending->window) pending->window->showFailed(failure->localizedDescription);
            return;
        }
        if (pending->window) pending->window->showDone();
        end(pending, true);
    };
    downloader_.start(address_ ? address_() : QString(), pending->model.fileName);
}

void ModelOffer::decline(const std::shared_ptr<Pending>& pending) {
    if (pending->ended) return;
    if (downloader_.isRunning()) downloader_.cancel();
    end(pending, false);
}

void ModelOffer::end(const std::shared_ptr<Pending>& pending, bool ok) {
    if (pending->ended) return;
    pending->ended = true;
    dismiss(pending->window);
    // A later offer's window is that offer's own.
    if (window_ == pending->window) window_ = nullptr;
    // The completion may start a new offer; this one is over by then.
    const auto completion = std::move(pending->completion);
    if (completion) completion(ok);
}

}  // namespace talvo
