// The offer window driving the real downloader against a model server on 127.0.0.1.
#include "LocalHttpServer.h"
#include "ManualMainQueue.h"
#include "TestEnv.h"

#include "base/Paths.h"
#include "engines/ModelDownloader.h"
#include "ui/ModelOffer.h"
#include "ui/ModelOfferWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kSmallModel = 4000;

class ModelServer {
public:
    ModelServer() {
        chunk_.assign(1000, 'm');
        httplib::Server& server = http_.server();
        server.Get("/model", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(std::string(static_cast<std::size_t>(kSmallModel), 'm'), "application/octet-stream");
        });
        server.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 404;
        });
        // Trickles on, with no length given, until the client leaves.
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(10ms);
                return !stopping_ && sink.write(chunk_.data(), chunk_.size());
            });
        });
        http_.start();
    }
    ~ModelServer() {
        stopping_ = true;
        http_.stop();
    }
    QByteArray url(const char* path) const { return http_.url(QString::fromLatin1(path)).toUtf8(); }
    std::atomic<int> requests{0};

private:
    std::string chunk_;
    std::atomic<bool> stopping_{false};
    test::LocalHttpServer http_;
};

class ModelOfferTest : public ::testing::Test {
protected:
    void SetUp() override { useSource("/model"); }
    void TearDown() override {
        downloader.cancel();
        pumpUntil([this] { return !downloader.isRunning(); });
        queue.runPending();
    }

    void useSource(const char* path) { source = QString::fromUtf8(server.url(path)); }

    // Offers the model and records each call of the completion.
    ModelOfferWindow* offer(std::vector<bool>& into) {
        offers.offer([this, &into](bool ok) {
            // The window is gone by the time the completion runs.
            const ModelOfferWindow* window = shown.data();
            hiddenAtCompletion = window == nullptr || !window->isVisible();
            into.push_back(ok);
        });
        shown = offers.window();
        return shown;
    }

    // Runs the downloader's reports (and Qt's events) until done holds.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            QApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    ModelServer server;
    test::ManualMainQueue queue;
    Paths paths = test::useFreshDataFolder();
    QString source;
    QString modelName;  // config.json's local_model
    // No catalog: the small files here stand in for any model.
    ModelDownloader downloader{queue, paths, kSmallModel, {}};
    ModelOffer offers{downloader, [this] { return source; }, [this] { return modelName; }};
    QPointer<ModelOfferWindow> shown;
    bool hiddenAtCompletion = false;
    std::vector<bool> results;
};

TEST_F(ModelOfferTest, NotNowEndsTheOfferWithFalseAndStartsNothing) {
    ModelOfferWindow* window = offer(results);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    window->declineButton->click();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(hiddenAtCompletion);
    EXPECT_FALSE(offers.window());
    EXPECT_FALSE(downloader.isRunning());

    pumpUntil([] { return false; }, 200ms);  // nothing may come of it later
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(server.requests.load(), 0);
}

TEST_F(ModelOfferTest, ADownloadThatArrivesEndsTheOfferWithTrueOnce) {
    ModelOfferWindow* window = offer(results);
    window->downloadButton->click();
    EXPECT_TRUE(window->downloadButton->isHidden());
    EXPECT_EQ(window->declineButton->text(), QStringLiteral("Annuleren"));
    EXPECT_FALSE(window->progress->isHidden());
    EXPECT_EQ(window->status->text(), QStringLiteral("Downloaden…"));
    EXPECT_TRUE(downloader.isRunning());

    ASSERT_TRUE(pumpUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(hiddenAtCompletion);
    EXPECT_FALSE(offers.window());
    EXPECT_EQ(QFileInfo(paths.model).size(), kSmallModel);
}

TEST_F(ModelOfferTest, TheChosenModelIsNamedAndArrivesInItsOwnFile) {
    modelName = QStringLiteral("base");
    ModelOfferWindow* window = offer(results);
    EXPECT_TRUE(window->explanation->text().contains(QStringLiteral("Dit model (base, ± 148 MB) wordt")));
    window->downloadButton->click();
    ASSERT_TRUE(pumpUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(QFileInfo(paths.modelsFolder + QStringLiteral("/ggml-base.bin")).size(), kSmallModel);
    EXPECT_FALSE(QFileInfo::exists(paths.model));
}

TEST_F(ModelOfferTest, AFailureOffersARetryThatStartsAgainInTheSameWindow) {
    useSource("/missing");
    ModelOfferWindow* window = offer(results);
    window->downloadButton->click();
    ASSERT_TRUE(pumpUntil([&] { return !window->downloadButton->isHidden(); }));

    EXPECT_EQ(window->status->text(), QStringLiteral("Download mislukt: Download gaf status 404."));
    EXPECT_EQ(window->status->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_EQ(window->downloadButton->text(), QStringLiteral("Opnieuw"));
    EXPECT_EQ(window->declineButton->text(), QStringLiteral("Annuleren"));
    EXPECT_TRUE(window->progress->isHidden());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(offers.window(), window);

    useSource("/model");
    window->downloadButton->click();
    EXPECT_NE(window->status->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    ASSERT_TRUE(pumpUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(server.requests.load(), 2);
}

TEST_F(ModelOfferTest, CancelStopsTheDownloadAndEndsTheOfferOnce) {
    useSource("/slow");
    ModelOfferWindow* window = offer(results);
    window->downloadButton->click();
    ASSERT_TRUE(pumpUntil([&] { return window->status->text().contains(QStringLiteral(" / ± 1,6 GB  (0%)")); }));

    window->declineButton->click();
    EXPECT_FALSE(downloader.isRunning());
    EXPECT_EQ(results, std::vector<bool>{false});

    // The cancelled download still reports its end; the offer is over.
    bool reported = false;
    auto installed = downloader.onDone;
    downloader.onDone = [&](std::optional<Error> r) {
        reported = true;
        installed(std::move(r));
    };
    ASSERT_TRUE(pumpUntil([&] { return reported; }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(QFileInfo::exists(paths.model));
}

TEST_F(ModelOfferTest, ReturnStartsTheDownload) {
    ModelOfferWindow* window = offer(results);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(window->downloadButton->isHidden());
    ASSERT_TRUE(pumpUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ModelOfferTest, ASecondOfferReplacesTheFirstWhoseButtonsNoLongerAct) {
    std::vector<bool> first;
    ModelOfferWindow* oldWindow = offer(first);
    QPointer<ModelOfferWindow> old(oldWindow);
    ModelOfferWindow* window = offer(results);
    ASSERT_NE(window, oldWindow);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isVisible());

    old->declineButton->click();
    old->downloadButton->click();
    EXPECT_TRUE(first.empty());
    EXPECT_FALSE(downloader.isRunning());
    EXPECT_TRUE(window->isVisible());

    window->declineButton->click();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(first.empty());
}

TEST_F(ModelOfferTest, ClosingTheWindowLeavesTheDownloadToEndTheOffer) {
    ModelOfferWindow* window = offer(results);
    window->downloadButton->click();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(offers.window(), window);
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(pumpUntil([this] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
}

}  // namespace

namespace {

TEST_F(ModelOfferTest, AnEarlierOffersDownloadEndsThatOfferAndLeavesTheNewOneOpen) {
    std::vector<bool> first;
    ModelOfferWindow* oldWindow = offer(first);
    oldWindow->downloadButton->click();
    // Its reports wait in the queue until pumped, so the second offer comes first.
    ModelOfferWindow* window = offer(results);

    ASSERT_TRUE(pumpUntil([&] { return !first.empty(); }));
    EXPECT_EQ(first, std::vector<bool>{true});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(offers.window(), window);

    window->declineButton->click();
    EXPECT_EQ(results, std::vector<bool>{false});
}

}  // namespace
