#include "engines/ModelDownloader.h"

#include "base/AppLog.h"
#include "engines/CurlGlobal.h"
#include "engines/EngineErrors.h"
#include "engines/LocalModel.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvo {

namespace {

constexpr long kResourceTimeoutSeconds = 3600;
// No byte for this long ends the transfer, as an idle request does on the desktop's own
// HTTP stack; the whole transfer still has its hour.
constexpr long kIdleTimeoutSeconds = 60;

// The address to fetch: the one given (config.json's model_url), or the built-in one. Only
// http(s).
std::optional<QString> sourceAddress(const QString& given) {
    const QString address = given.isEmpty() ? QString::fromLatin1(kModelRemoteURL) : given;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return address;
}

std::int64_t fileSize(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
}

void removeFile(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

}  // namespace

struct ModelDownloader::Transfer {
    std::string url;
    std::atomic<bool> cancelled{false};
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    int fd = -1;
    QString tempPath;
    std::int64_t written = 0;
    int writeErrno = 0;
    MainQueue* queue = nullptr;
    std::weak_ptr<int> alive;
    ModelDownloader* owner = nullptr;

    Transfer() {
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    // Whoever drops the last reference (the transfer thread, or cancel() after its
    // wake-up call) frees the handles, so a wake-up never meets a freed handle.
    ~Transfer() {
        if (easy != nullptr) {
            if (multi != nullptr) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (fd >= 0) ::close(fd);
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(t->fd, data + done, n - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                t->writeErrno = errno;
                return 0;  // libcurl ends the transfer with a write error
            }
            done += static_cast<size_t>(w);
        }
        t->written += static_cast<std::int64_t>(n);
        curl_off_t expected = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        t->report(t->written, static_cast<std::int64_t>(expected));
        return n;
    }

    void report(std::int64_t bytes, std::int64_t expected) {
        const double fraction = expected < 1 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(expected);
        queue->post([alive = alive, owner = owner, fraction, bytes, expected] {
            if (alive.expired()) return;
            if (owner->onProgress) owner->onProgress(fraction, bytes, expected);
        });
    }
};

ModelDownloader::ModelDownloader(MainQueue& mainQueue, Paths paths, std::int64_t minimumBytes)
    : mainQueue_(mainQueue), paths_(std::move(paths)), minimumBytes_(minimumBytes) {
    ensureCurlGlobalInit();
}

ModelDownloader::~ModelDownloader() {
    cancel();
    if (worker_.joinable()) worker_.join();
}

bool ModelDownloader::isRunning() const {
    std::lock_guard lock(mutex_);
    return task_ != nullptr;
}

void ModelDownloader::start(const QString& address) {
    if (isRunning()) return;
    const std::optional<QString> source = sourceAddress(address);
    if (!source) return;

    // A previous download has been finished or cancelled; its thread is at most tidying up.
    if (worker_.joinable()) worker_.join();

    auto transfer = std::make_shared<Transfer>();
    transfer->url = source->toStdString();
    transfer->queue = &mainQueue_;
    transfer->alive = alive_;
    transfer->owner = this;
    {
        std::lock_guard lock(mutex_);
        task_ = transfer;
    }
    // A user name and password in the address stay out of the log.
    const QUrl url(*source);
    const QString shown = url.userInfo().isEmpty() ? *source : url.toString(QUrl::RemoveUserInfo);
    appLog(QStringLiteral("Model-download gestart van ") + shown);
    worker_ = std::thread([this, transfer] { run(transfer); });
}

void ModelDownloader::cancel() {
    std::shared_ptr<Transfer> running;
    {
        std::lock_guard lock(mutex_);
        running = std::move(task_);
        task_.reset();
    }
    if (running) {
        running->cancelled.store(true);
        if (running->multi != nullptr) curl_multi_wakeup(running->multi);
    }
}

void ModelDownloader::run(const std::shared_ptr<Transfer>& transfer) {
    std::optional<Error> failure = download(*transfer);
    if (transfer->fd >= 0) {
        ::close(transfer->fd);
        transfer->fd = -1;
    }
    if (failure) {
        // Cut off, failed or cancelled: what came so far is of no use.
        if (!transfer->tempPath.isEmpty()) removeFile(transfer->tempPath);
        appLog(QStringLiteral("Model-download mislukt: ") + failure->localizedDescription);
        finish(transfer, std::move(failure));
        return;
    }
    std::optional<Error> result = arrive(*transfer);
    if (!transfer->tempPath.isEmpty()) removeFile(transfer->tempPath);  // gone already unless a check failed
    finish(transfer, std::move(result));
}

// The transfer itself; no value when the whole body is in the temporary file.
std::optional<Error> ModelDownloader::download(Transfer& t) {
    if (t.multi == nullptr || t.easy == nullptr) return curlError(CURLE_FAILED_INIT, nullptr);
    // The temporary file lives beside the model, so the moves below are renames.
    if (!QDir().mkpath(paths_.modelsFolder)) return posixError(errno != 0 ? errno : EACCES);
    QByteArray pattern =
        QFile::encodeName(paths_.modelsFolder + QStringLiteral("/.ggml-large-v3-turbo.download-XXXXXX"));
    t.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (t.fd < 0) return posixError(errno);
    t.tempPath = QFile::decodeName(pattern);

    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, kResourceTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kIdleTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kIdleTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (curl_multi_add_handle(t.multi, e) != CURLM_OK) return curlError(CURLE_FAILED_INIT, nullptr);

    for (;;) {
        if (t.cancelled.load())
            return Error{QStringLiteral("curl"), CURLE_ABORTED_BY_CALLBACK, QStringLiteral("cancelled")};
        int running = 0;
        const CURLMcode m = curl_multi_perform(t.multi, &running);
        if (m != CURLM_OK) return curlError(CURLE_FAILED_INIT, curl_multi_strerror(m));
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            const CURLcode result = msg->data.result;
            if (result == CURLE_WRITE_ERROR && t.writeErrno != 0) return posixError(t.writeErrno);
            if (result != CURLE_OK) return curlError(result, t.errorText);
            return std::nullopt;
        }
        curl_multi_poll(t.multi, nullptr, 0, 1000, nullptr);
    }
}

// The whole body is in the temporary file: check it and put it in place.
std::optional<Error> ModelDownloader::arrive(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return Error::talvo(status, QStringLiteral("Download gaf status %1.").arg(status));

    if (!QDir().mkpath(paths_.modelsFolder)) return posixError(errno != 0 ? errno : EACCES);
    const QString staging = paths_.modelsFolder + QStringLiteral("/ggml-large-v3-turbo.part");
    removeFile(staging);
    if (::rename(QFile::encodeName(t.tempPath).constData(), QFile::encodeName(staging).constData()) != 0) {
        return posixError(errno);
    }
    t.tempPath.clear();

    const std::int64_t size = fileSize(staging);
    if (size < minimumBytes_) {
        removeFile(staging);
        return Error::talvo(4, QStringLiteral("Download onvolledig (%1 bytes).").arg(size));
    }
    // rename() replaces the old model in one step: there is never a moment without one,
    // and a failed move leaves it as it was.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(paths_.model).constData()) != 0) {
        return posixError(errno);
    }
    appLog(QStringLiteral("Model-download klaar: %1 bytes").arg(size));
    return std::nullopt;
}

void ModelDownloader::finish(const std::shared_ptr<Transfer>& transfer, std::optional<Error> result) {
    {
        std::lock_guard lock(mutex_);
        if (task_ == transfer) task_.reset();
    }
    mainQueue_.post([alive = transfer->alive, this, result = std::move(result)] {
        if (alive.expired()) return;
        if (onDone) onDone(result);
    });
}

}  // namespace talvo
