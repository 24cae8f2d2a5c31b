// Offering the offline model: the window's buttons drive the shared downloader, and the
// offer ends exactly once, with true when the model is in place.
#include "app/AppDelegate.h"
#include "engines/ModelDownloader.h"
#include "ui/ClosureTarget.h"
#include "ui/ModelOfferWindow.h"
#include "ui/WindowFrames.h"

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

void AppDelegate::offerModelDownload(std::function<void(bool)> completion) {
    // A new offer replaces the one shown; the old window's buttons lose their targets.
    dismiss(modelWindow);
    modelTargets.clear();

    auto* window = new ModelOfferWindow;
    modelWindow = window;
    const QPointer<ModelOfferWindow> ownWindow(window);

    struct Offer {
        bool ended = false;
        std::function<void(bool)> completion;
    };
    auto offer = std::make_shared<Offer>();
    offer->completion = std::move(completion);
    auto end = [weak = weakSelf(), offer, ownWindow](bool ok) {
        const auto self = weak.lock();
        if (!self || offer->ended) return;
        offer->ended = true;
        AppDelegate& delegate = **self;
        dismiss(ownWindow);
        // A later offer's window and targets are that offer's own.
        if (delegate.modelWindow == ownWindow) {
            delegate.modelWindow = nullptr;
            delegate.modelTargets.clear();
        }
        if (offer->completion) offer->completion(ok);
    };

    auto download = std::make_shared<ClosureTarget>([&s = settings, &downloader = downloader, ownWindow, end] {
        if (!ownWindow) return;
        ownWindow->showDownloading();
        downloader.onProgress = [ownWindow](double fraction, std::int64_t written, std::int64_t expected) {
            if (ownWindow) ownWindow->showProgress(fraction, written, expected);
        };
        downloader.onDone = [ownWindow, end](std::optional<Error> failure) {
            if (failure) {
                // The user may retry or decline; the offer goes on.
                if (ownWindow) ownWindow->showFailed(failure->localizedDescription);
                return;
            }
            if (ownWindow) ownWindow->showDone();
            end(true);
        };
        downloader.start(s.config().modelURL);
    });
    auto decline = std::make_shared<ClosureTarget>([&downloader = downloader, end] {
        if (downloader.isRunning()) downloader.cancel();
        end(false);
    });
    QObject::connect(window->downloadButton, &QPushButton::clicked, download.get(), &ClosureTarget::fire);
    QObject::connect(window->declineButton, &QPushButton::clicked, decline.get(), &ClosureTarget::fire);
    modelTargets.push_back(std::move(download));
    modelTargets.push_back(std::move(decline));

    presentWindow(*window);
}

}  // namespace talvo
