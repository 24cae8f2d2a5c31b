// Runs one model download from URL into a data folder below DIR the way the application
// does (transfer thread, reports through the main queue), then prints the time, the
// throughput and this process's peak memory. Given SHA1, the file is a catalog model of
// that checksum, so the downloader hashes the body as it arrives, as it does for a real
// model.
#include "base/AppLog.h"
#include "base/Paths.h"
#include "engines/ModelDownloader.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>

using namespace talvo;

namespace {

// A main queue for a program without an event loop: main() runs what is posted.
class BlockingQueue final : public MainQueue {
public:
    void post(std::function<void()> fn) override {
        std::lock_guard lock(m_);
        q_.push_back(std::move(fn));
        cv_.notify_one();
    }
    std::shared_ptr<TimerHandle> after(double, std::function<void()>) override { return nullptr; }
    std::shared_ptr<TimerHandle> every(double, std::function<void()>) override { return nullptr; }
    void runUntil(const bool& done) {
        while (!done) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return !q_.empty(); });
                fn = std::move(q_.front());
                q_.pop_front();
            }
            fn();
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
};

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL DIR [SHA1]\n", argv[0]);
        return 2;
    }
    const Paths paths = Paths::inDataFolder(QFile::decodeName(argv[2]) + QStringLiteral("/Talvo"));
    QDir().mkpath(paths.dataFolder);
    openAppLog(paths.log);

    BlockingQueue queue;
    std::vector<ModelCatalogEntry> catalog;
    if (argc == 4) {
        const QString sha1 = QString::fromLatin1(argv[3]);
        catalog.push_back({QStringLiteral("bench"), QFileInfo(paths.model).fileName(), 1, sha1, 0});
    }
    ModelDownloader downloader(queue, paths, 1, catalog);
    bool done = false;
    std::optional<Error> result;
    std::int64_t reports = 0;
    downloader.onProgress = [&](double, std::int64_t, std::int64_t) { ++reports; };
    downloader.onDone = [&](std::optional<Error> r) {
        result = std::move(r);
        done = true;
    };
    const auto started = std::chrono::steady_clock::now();
    downloader.start(QString::fromLocal8Bit(argv[1]));
    queue.runUntil(done);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    appLogFlush();
    if (result) {
        std::fprintf(stderr, "download failed: %s\n", result->localizedDescription.toUtf8().constData());
        return 1;
    }
    const double bytes = static_cast<double>(QFile(paths.model).size());
    std::printf("ModelDownloader: %.0f bytes in %.2f s = %.0f MB/s, %lld progress reports, peak RSS %ld KiB\n", bytes,
                seconds, bytes / seconds / 1e6, static_cast<long long>(reports), peakKiB());
    QFile::remove(paths.model);
    return 0;
}
