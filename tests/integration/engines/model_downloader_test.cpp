#include "LocalHttpServer.h"
#include "ManualMainQueue.h"
#include "RawHttpServer.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "engines/LocalModel.h"
#include "engines/ModelDownloader.h"
#include "engines/ModelSync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kChunk = 1 << 20;

// The model server: each path shows one way a download can go.
class ModelServer {
public:
    ModelServer() {
        zeros_.assign(kChunk, '\0');
        httplib::Server& server = http_.server();
        server.set_keep_alive_max_count(1);
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("Entry not found", "text/plain");
        });
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("not a model", "application/octet-stream");
        });
        server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big"); });
        // The size of a model, made up on the fly.
        server.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            const auto total = static_cast<std::size_t>(kModelMinBytes);
            res.set_content_provider(total, "application/octet-stream",
                                     [this, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return sink.write(zeros_.data(), std::min(kChunk, total - offset));
                                     });
        });
        // No length: sent in chunks.
        server.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                                                 if (sent++ == 10) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(zeros_.data(), 65536);
                                             });
        });
        // Goes on and on, slowly, until the client leaves (or a bound is reached).
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++slowRequests;
            res.set_content_provider(std::size_t{1} << 32, "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(20ms);
                                         return !stopping_ && sink.write(zeros_.data(), 65536);
                                     });
        });
        // Promises ten megabytes, sends one and hangs up.
        server.Get("/drop", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(10 * kChunk, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return offset == 0 && sink.write(zeros_.data(), kChunk);
                                     });
        });
        // A catalog file with a version: honours Range when If-Range names that version, and
        // cuts the first answer off halfway.
        for (int i = 0; i < 4 * static_cast<int>(kChunk); ++i) versioned_.push_back(static_cast<char>(i * 7 % 251));
        server.Get("/ggml-test.bin", [this](const httplib::Request& req, httplib::Response& res) {
            ++versionedRequests;
            ranges.push_back(req.get_header_value("Range"));
            res.set_header("ETag", "\"v1\"");
            std::size_t from = 0;
            if (req.has_header("Range") && req.get_header_value("If-Range") == "\"v1\"") {
                from = std::stoul(req.get_header_value("Range").substr(6));
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(versioned_.size() - 1) + "/" +
                                                    std::to_string(versioned_.size()));
            }
            const bool cut = dropOnce.exchange(false);
            const std::size_t length = versioned_.size() - from;
            // Chunked, so the server library leaves the ranges to this handler.
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this, from, length, cut, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    if (cut && from + sent >= versioned_.size() / 2) return false;  // hang up
                    if (sent == length) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(65536, length - sent);
                    sink.write(versioned_.data() + from + sent, n);
                    sent += n;
                    return true;
                });
        });
        http_.start();
    }
    const std::string& versioned() const { return versioned_; }
    std::atomic<int> versionedRequests{0};
    std::atomic<bool> dropOnce{false};
    std::vector<std::string> ranges;
    ~ModelServer() {
        stopping_ = true;
        http_.stop();
    }
    QString url(const char* path) const { return http_.url(QString::fromLatin1(path)); }

    std::atomic<int> slowRequests{0};

private:
    std::string zeros_;
    std::string versioned_;
    std::atomic<bool> stopping_{false};
    test::LocalHttpServer http_;
};

struct Progress {
    double fraction;
    std::int64_t written;
    std::int64_t expected;
};

class ModelDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        downloader.onProgress = [this](double f, std::int64_t w, std::int64_t e) { progress.push_back({f, w, e}); };
        downloader.onDone = [this](std::optional<Error> r) {
            ++doneCalls;
            result = std::move(r);
        };
    }

    // config.json's model_url, as the caller hands it in.
    void useSource(const QString& url) { sourceURL = url; }

    // Runs the main queue until `done` holds, while the transfer goes on in its own thread.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool download(const QString& url) {
        useSource(url);
        downloader.start(sourceURL);
        EXPECT_TRUE(downloader.isRunning());
        return pumpUntil([this] { return doneCalls > 0; });
    }

    QStringList modelsFolder() const {
        return QDir(paths.modelsFolder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The folder once the background sync has made the last model durable (its marker gone).
    QStringList syncedModelsFolder() {
        const auto synced = [this] { return modelsFolder().filter(QStringLiteral(".unsynced")).isEmpty(); };
        EXPECT_TRUE(pumpUntil(synced));
        return modelsFolder();
    }
    QString log() const {
        appLogFlush();
        return QString::fromUtf8(test::readFile(paths.log));
    }
    void oldModel() const {
        QDir().mkpath(paths.modelsFolder);
        test::writeFile(paths.model, "the old model");
    }

    ModelServer server;
    test::ManualMainQueue queue;
    QString sourceURL;
    // A fresh data folder for each case, before the downloader that writes into it.
    Paths paths = test::useFreshDataFolder();
    ModelDownloader downloader{queue, paths};
    std::vector<Progress> progress;
    int doneCalls = 0;
    std::optional<Error> result;
};

TEST_F(ModelDownloaderTest, AMissingFileEndsWithItsStatus) {
    ASSERT_TRUE(download(server.url("/missing")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Error::talvo(404, QStringLiteral("Download gaf status 404.")));
    EXPECT_FALSE(downloader.isRunning());
    EXPECT_EQ(modelsFolder(), QStringList());
    EXPECT_TRUE(
        log().contains(QStringLiteral(" Model-download gestart van ") + server.url("/missing") + QLatin1Char('\n')));
    EXPECT_FALSE(log().contains(QStringLiteral("mislukt")));
}

TEST_F(ModelDownloaderTest, ASmallBodyIsRejectedAndLeavesNothingBehind) {
    oldModel();
    ASSERT_TRUE(download(server.url("/small")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Error::talvo(4, QStringLiteral("Download onvolledig (11 bytes).")));
    EXPECT_EQ(modelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});
    EXPECT_EQ(test::readFile(paths.model), QByteArray("the old model"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().written, 11);
    EXPECT_DOUBLE_EQ(progress.back().fraction, 1.0);
}

TEST_F(ModelDownloaderTest, AFullModelReplacesTheOldOne) {
    oldModel();
    EXPECT_FALSE(localModelReady(paths.model));
    ASSERT_TRUE(download(server.url("/redirect")));  // the real source redirects too
    EXPECT_FALSE(result.has_value()) << result->localizedDescription.toStdString();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(downloader.isRunning());
    EXPECT_TRUE(localModelReady(paths.model));
    EXPECT_EQ(QFileInfo(paths.model).size(), kModelMinBytes);
    EXPECT_EQ(syncedModelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});

    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_GT(progress[i].written, progress[i - 1].written);
    EXPECT_EQ(progress.back().written, kModelMinBytes);
    EXPECT_EQ(progress.back().expected, kModelMinBytes);
    EXPECT_DOUBLE_EQ(progress.back().fraction, 1.0);
    EXPECT_TRUE(log().contains(QStringLiteral(" Model-download klaar: 1500000000 bytes\n")));
    QFile::remove(paths.model);
}

TEST_F(ModelDownloaderTest, AnUnknownLengthReportsNoFractionButGrowingCounts) {
    ASSERT_TRUE(download(server.url("/chunked")));
    ASSERT_GE(progress.size(), 2u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].fraction, 0.0);
        EXPECT_LT(progress[i].expected, 1);
        if (i > 0) {
            EXPECT_GT(progress[i].written, progress[i - 1].written);
        }
    }
    EXPECT_EQ(progress.back().written, 10 * 65536);
    EXPECT_EQ(*result, Error::talvo(4, QStringLiteral("Download onvolledig (655360 bytes).")));
}

TEST_F(ModelDownloaderTest, CancelStopsTheTransferAndDropsWhatCame) {
    oldModel();
    useSource(server.url("/slow"));
    downloader.start(sourceURL);
    ASSERT_TRUE(pumpUntil([this] { return !progress.empty(); }));
    downloader.start(sourceURL);  // ignored: one is running
    EXPECT_TRUE(downloader.isRunning());
    downloader.cancel();
    EXPECT_FALSE(downloader.isRunning());
    ASSERT_TRUE(pumpUntil([this] { return doneCalls > 0; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->domain, QStringLiteral("curl"));
    EXPECT_EQ(server.slowRequests.load(), 1);
    EXPECT_EQ(modelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});
    EXPECT_EQ(test::readFile(paths.model), QByteArray("the old model"));
    EXPECT_TRUE(log().contains(QStringLiteral(" Model-download mislukt: ") + result->localizedDescription));

    // The downloader can start again afterwards.
    doneCalls = 0;
    result.reset();
    ASSERT_TRUE(download(server.url("/small")));
    EXPECT_EQ(result->code, 4);
}

TEST_F(ModelDownloaderTest, ADroppedConnectionFailsAndLeavesTheOldModel) {
    oldModel();
    ASSERT_TRUE(download(server.url("/drop")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->domain, QStringLiteral("curl"));
    EXPECT_EQ(modelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});
    EXPECT_EQ(test::readFile(paths.model), QByteArray("the old model"));
    EXPECT_TRUE(log().contains(QStringLiteral(" Model-download mislukt: ")));
}

TEST_F(ModelDownloaderTest, CredentialsInTheAddressStayOutOfTheLog) {
    QString withSecret = server.url("/small");
    withSecret.replace(QStringLiteral("http://"), QStringLiteral("http://gebruiker:geheim-wachtwoord@"));
    ASSERT_TRUE(download(withSecret));
    EXPECT_EQ(result->code, 4);
    EXPECT_TRUE(
        log().contains(QStringLiteral(" Model-download gestart van ") + server.url("/small") + QLatin1Char('\n')));
    EXPECT_FALSE(log().contains(QStringLiteral("geheim")));
}

TEST_F(ModelDownloaderTest, AnUnusableSourceStartsNothing) {
    for (const QString& source :
         {QStringLiteral("not an address"), QStringLiteral("file:///etc/passwd"), QStringLiteral("http://")}) {
        useSource(source);
        downloader.start(sourceURL);
        EXPECT_FALSE(downloader.isRunning()) << source.toStdString();
    }
    queue.runPending();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_FALSE(log().contains(QStringLiteral("Model-download")));
}

// The catalog in these tests: one small file, checked like a real model.
class VersionedDownloadTest : public ModelDownloaderTest {
protected:
    std::vector<ModelCatalogEntry> catalog(const QString& sha1) const {
        return {{QStringLiteral("test"), QStringLiteral("ggml-test.bin"), 1024, sha1}};
    }
    QString rightSha1() const {
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(server.versioned()), QCryptographicHash::Sha1).toHex());
    }
    bool fetch(ModelDownloader& d, const QString& url = {}, const QString& fileName = {}) {
        d.onProgress = downloader.onProgress;
        d.onDone = downloader.onDone;
        doneCalls = 0;
        result.reset();
        d.start(url.isEmpty() ? server.url("/ggml-test.bin") : url, fileName);
        return pumpUntil([this] { return doneCalls > 0; });
    }
};

TEST_F(VersionedDownloadTest, TheChecksumDecidesAndAMismatchLeavesNoModel) {
    ModelDownloader wrong{queue, paths, kModelMinBytes,
                          catalog(QStringLiteral("0123456789abcdef0123456789abcdef01234567"))};
    ASSERT_TRUE(fetch(wrong));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Error::talvo(5, QStringLiteral("Download beschadigd: de controlesom klopt niet.")));
    EXPECT_EQ(modelsFolder(), QStringList());

    ModelDownloader right{queue, paths, kModelMinBytes, catalog(rightSha1())};
    ASSERT_TRUE(fetch(right));
    EXPECT_FALSE(result.has_value()) << result->localizedDescription.toStdString();
    EXPECT_EQ(test::readFile(paths.model), QByteArray::fromStdString(server.versioned()));
    EXPECT_EQ(syncedModelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});
}

TEST_F(VersionedDownloadTest, ACutOffTransferResumesFromWhereItStopped) {
    // The server library here answers every ranged request with 206 itself; a server that
    // ignores Range is played by the raw one in the next test.
    // Into the default model's file (an older Talvo's partial file keeps its name), or into
    // a chosen model's own.
    const struct {
        const char* fileName;
        const char* model;
        const char* partial;
    } cases[] = {
        {"", "ggml-large-v3-turbo.bin", ".ggml-large-v3-turbo.download"},
        {"ggml-test.bin", "ggml-test.bin", ".ggml-test.download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString model = paths.modelsFolder + QLatin1Char('/') + QLatin1String(c.model);
        const QString partial = QString::fromLatin1(c.partial);
        QFile::remove(model);
        server.ranges.clear();
        server.dropOnce = true;
        ModelDownloader d{queue, paths, kModelMinBytes, catalog(rightSha1())};
        ASSERT_TRUE(fetch(d, {}, QString::fromLatin1(c.fileName)));
        ASSERT_TRUE(result.has_value());  // cut off at half
        EXPECT_EQ(result->domain, QStringLiteral("curl"));
        EXPECT_EQ(modelsFolder(), (QStringList{partial, partial + QStringLiteral(".version")}));
        progress.clear();
        ASSERT_TRUE(fetch(d, {}, QString::fromLatin1(c.fileName)));
        EXPECT_FALSE(result.has_value()) << result->localizedDescription.toStdString();
        EXPECT_EQ(test::readFile(model), QByteArray::fromStdString(server.versioned()));
        EXPECT_EQ(syncedModelsFolder(), QStringList{QString::fromLatin1(c.model)});
        ASSERT_EQ(server.ranges.size(), 2u);
        EXPECT_EQ(server.ranges[0], "");
        EXPECT_TRUE(QString::fromStdString(server.ranges[1]).startsWith(QStringLiteral("bytes=")));
        // The counts go on from where the first transfer stopped.
        ASSERT_FALSE(progress.empty());
        EXPECT_GE(progress.front().written, static_cast<std::int64_t>(server.versioned().size() / 2));
        EXPECT_EQ(progress.back().written, static_cast<std::int64_t>(server.versioned().size()));
        QFile::remove(model);
    }
}

TEST_F(VersionedDownloadTest, AServerThatIgnoresRangeGetsTheWholeFileAgain) {
    // The first answer promises the whole file and hangs up at half; the second ignores
    // the Range asked for and sends all of it with 200.
    const std::string body = server.versioned();
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nETag: \"v1\"\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    test::RawHttpServer raw({head + body.substr(0, body.size() / 2), head + body});
    const QString url = QString::fromStdString(raw.baseURL() + "/ggml-test.bin");
    ModelDownloader d{queue, paths, kModelMinBytes, catalog(rightSha1())};

    ASSERT_TRUE(fetch(d, url));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->domain, QStringLiteral("curl"));
    progress.clear();
    ASSERT_TRUE(fetch(d, url));
    EXPECT_FALSE(result.has_value()) << result->localizedDescription.toStdString();
    EXPECT_EQ(test::readFile(paths.model), QByteArray::fromStdString(body));
    EXPECT_EQ(syncedModelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});

    const std::vector<test::RawRequest> requests = raw.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "");
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(body.size() / 2) + "-");
    EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
    // The counts start over with the file.
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.front().written, static_cast<std::int64_t>(body.size() / 2));
    EXPECT_EQ(progress.back().written, static_cast<std::int64_t>(body.size()));
}

TEST_F(VersionedDownloadTest, TheModelIsUsableBeforeItIsOnDiskAndItsMarkerGoesWithTheSync) {
    // The background sync waits here until the test lets it run.
    std::mutex mutex;
    std::vector<std::function<void()>> held;
    ModelDownloader d{queue, paths, kModelMinBytes, catalog(rightSha1()), [&](std::function<void()> job) {
                          std::lock_guard lock(mutex);
                          held.push_back(std::move(job));
                      }};
    ASSERT_TRUE(fetch(d));
    EXPECT_FALSE(result.has_value()) << result->localizedDescription.toStdString();
    const QString marker = paths.modelsFolder + QStringLiteral("/.ggml-large-v3-turbo.bin.unsynced");
    EXPECT_EQ(modelsFolder(), (QStringList{QStringLiteral(".ggml-large-v3-turbo.bin.unsynced"),
                                           QStringLiteral("ggml-large-v3-turbo.bin")}));
    EXPECT_EQ(test::readFile(marker), QByteArray::number(static_cast<qlonglong>(server.versioned().size())) + ' ' +
                                          rightSha1().toLatin1() + '\n');
    // This run's own model is not taken for one an earlier run left unsynced.
    EXPECT_EQ(checkUnsyncedModel(paths.model), UnsyncedCheck::Unmarked);
    EXPECT_EQ(test::readFile(paths.model), QByteArray::fromStdString(server.versioned()));

    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard lock(mutex);
        jobs.swap(held);
    }
    ASSERT_EQ(jobs.size(), 1u);
    jobs.front()();
    EXPECT_EQ(modelsFolder(), QStringList{QStringLiteral("ggml-large-v3-turbo.bin")});
    EXPECT_EQ(test::readFile(paths.model), QByteArray::fromStdString(server.versioned()));
}

TEST_F(VersionedDownloadTest, AMarkerThatSurvivedItsRunHasTheModelCheckedAgain) {
    // What an earlier run wrote and marked, and what the disk kept of it.
    const QByteArray written = QByteArray::fromStdString(server.versioned());
    QByteArray holed = written;
    holed.replace(written.size() / 2, 4096, QByteArray(4096, '\0'));
    const struct {
        const char* name;
        QByteArray kept;
        bool removed;
    } cases[] = {
        {"whole", written, false},
        {"zeros where a page did not reach the disk", holed, true},
        {"cut short", written.left(written.size() / 2), true},
    };
    const QString modelName = QStringLiteral("ggml-test.bin");
    const QString model = paths.modelsFolder + QLatin1Char('/') + modelName;
    const QString marker = paths.modelsFolder + QStringLiteral("/.ggml-test.bin.unsynced");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(paths.modelsFolder);
        test::writeFile(model, c.kept);
        test::writeFile(marker, QByteArray::number(written.size()) + ' ' + rightSha1().toLatin1() + '\n');
        QStringList removed;
        ModelDownloader d{queue, paths, kModelMinBytes, catalog(rightSha1())};
        d.onModelRemoved = [&](const QString& name) { removed << name; };
        d.checkUnsynced();
        ASSERT_TRUE(pumpUntil([&] { return !QFile::exists(marker) && (!c.removed || !removed.isEmpty()); }));
        EXPECT_EQ(modelsFolder(), c.removed ? QStringList() : QStringList{modelName});
        EXPECT_EQ(removed, c.removed ? QStringList{modelName} : QStringList());
        if (!c.removed) {
            EXPECT_EQ(test::readFile(model), written);
        }
        EXPECT_EQ(log().contains(QStringLiteral(" Model ggml-test.bin was niet volledig bewaard")), c.removed);
        QFile::remove(model);
    }
}

TEST_F(ModelDownloaderTest, ProgressComesAtMostAboutThirtyTimesASecond) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(download(server.url("/big")));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 1.5 GB in 256 KiB writes would be some 5700 reports unthrottled.
    EXPECT_LE(static_cast<double>(progress.size()), 2.0 + seconds * 31.0) << seconds;
    EXPECT_EQ(progress.back().written, kModelMinBytes);
    QFile::remove(paths.model);
}

}  // namespace
