#include "engines/ModelDownloader.h"

#include "base/AppLog.h"
#include "engines/CurlGlobal.h"
#include "engines/EngineErrors.h"
#include "engines/LocalModel.h"
#include "engines/ModelFileWriter.h"
#include "engines/ModelSync.h"
#include "engines/Sha1.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace talvo {

namespace {

constexpr long kResourceTimeoutSeconds = 3600;
// No byte for this long ends the transfer, as an idle request does on the desktop's own
// HTTP stack; the whole transfer still has its hour.
constexpr long kIdleTimeoutSeconds = 60;

// The address to fetch: the one given (config.json's model_url), or the built-in one. Only
// http(s).
std::optional<QString> sourceAddress(const QString& given, const QString& fileName) {
    const QString address = !given.isEmpty()     ? given
                            : fileName.isEmpty() ? QString::fromLatin1(kModelRemoteURL)
                                                 : QString::fromLatin1(kModelRemoteFolder) + fileName;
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

// The longest a progress report waits behind the one before it: about 30 a second.
constexpr std::chrono::milliseconds kProgressInterval{33};

// A resumed file's bytes are hashed in reads of this size.
constexpr size_t kHashReadBytes = size_t{4} << 20;

}  // namespace

struct ModelDownloader::Transfer {
    std::string url;
    QString target;  // where the model goes
    std::atomic<bool> cancelled{false};
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    int fd = -1;
    QString tempPath;
    std::int64_t written = 0;
    int writeErrno = 0;
    // Where this transfer began in the file (a resumed one past 0), and whether the
    // answer's status has been looked at (by the first body bytes).
    std::int64_t resumeFrom = 0;
    bool statusSeen = false;
    Sha1 sha1;
    // Hashes and writes the body; made by the first body bytes.
    std::unique_ptr<ModelFileWriter> writer;
    // The version the server gave for what it sends: the ETag, else Last-Modified.
    std::string validator;
    std::string lastModified;
    struct curl_slist* headers = nullptr;
    std::string range;
    std::chrono::steady_clock::time_point lastReport{};
    std::int64_t reported = -1;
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
        writer.reset();  // its threads use fd and sha1
        if (easy != nullptr) {
            if (multi != nullptr) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (headers != nullptr) curl_slist_free_all(headers);
        if (fd >= 0) ::close(fd);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
        if (line.startsWith("HTTP/")) {  // each answer, redirects included, starts afresh
            t->validator.clear();
            t->lastModified.clear();
        } else if (line.toLower().startsWith("etag:")) {
            const QByteArray tag = line.mid(5).trimmed();
            if (!tag.startsWith("W/")) t->validator = tag.toStdString();  // weak tags cannot go in If-Range
        } else if (line.toLower().startsWith("last-modified:")) {
            t->lastModified = line.mid(14).trimmed().toStdString();
        }
        return n;
    }

    std::string version() const { return validator.empty() ? lastModified : validator; }

    // The first body bytes: a resumed transfer answered with the whole file (200) starts
    // the file over.
    bool seeStatus() {
        statusSeen = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (resumeFrom > 0 && status != 206) {
            // A new file, not a truncated one (see download()).
            ::close(fd);
            removeFile(tempPath);
            fd = ::open(QFile::encodeName(tempPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                writeErrno = errno;
                return false;
            }
            if (!sha1.reset()) {
                writeErrno = EIO;
                return false;
            }
            written = 0;
            resumeFrom = 0;
        }
        writer = std::make_unique<ModelFileWriter>(fd, resumeFrom, sha1);
        return true;
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (!t->statusSeen && !t->seeStatus()) return 0;
        if (!t->writer->append(data, n)) {
            t->writeErrno = t->writer->error();
            return 0;  // libcurl ends with a write error
        }
        t->written += static_cast<std::int64_t>(n);
        t->reportNow(false);
        return n;
    }

    // The file's whole expected size: what is left plus where this transfer began.
    std::int64_t expectedTotal() const {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length < 0 ? -1 : static_cast<std::int64_t>(length) + resumeFrom;
    }

    // final: the transfer is over, so the last count goes out whatever the interval.
    void reportNow(bool final) {
        const auto now = std::chrono::steady_clock::now();
        if (written == reported) return;
        if (!final && reported >= 0 && now - lastReport < kProgressInterval) return;
        lastReport = now;
        reported = written;
        report(written, expectedTotal());
    }

    void report(std::int64_t bytes, std::int64_t expected) {
        const double fraction = expected < 1 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(expected);
        queue->post([alive = alive, owner = owner, fraction, bytes, expected] {
            if (alive.expired()) return;
            if (owner->onProgress) owner->onProgress(fraction, bytes, expected);
        });
    }
};

ModelDownloader::ModelDownloader(MainQueue& mainQueue, Paths paths, std::int64_t minimumBytes,
                                 std::vector<ModelCatalogEntry> catalog, ModelSync::Runner syncRunner)
    : mainQueue_(mainQueue),
      paths_(std::move(paths)),
      minimumBytes_(minimumBytes),
      catalog_(std::move(catalog)),
      sync_(std::move(syncRunner)) {
    ensureCurlGlobalInit();
}

void ModelDownloader::checkUnsynced() {
    sync_.checkFolder(paths_.modelsFolder, [this, alive = std::weak_ptr<int>(alive_)](const QStringList& removed) {
        mainQueue_.post([this, alive, removed] {
            if (alive.expired()) return;
            for (const QString& name : removed) {
                if (onModelRemoved) onModelRemoved(name);
            }
        });
    });
}

ModelDownloader::~ModelDownloader() {
    cancel();
    if (worker_.joinable()) worker_.join();
}

bool ModelDownloader::isRunning() const {
    std::lock_guard lock(mutex_);
    return task_ != nullptr;
}

void ModelDownloader::start(const QString& address, const QString& fileName) {
    if (isRunning()) return;
    const std::optional<QString> source = sourceAddress(address, fileName);
    if (!source) return;

    // A previous download has been finished or cancelled; its thread is at most tidying up.
    if (worker_.joinable()) worker_.join();

    auto transfer = std::make_shared<Transfer>();
    transfer->url = source->toStdString();
    transfer->target = fileName.isEmpty() ? paths_.model : paths_.modelsFolder + QLatin1Char('/') + fileName;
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

namespace {

// Each model has its own, so that a cut-off download of one is not resumed as another:
// ggml-large-v3-turbo.bin comes in as .ggml-large-v3-turbo.download.
QString partialPath(const QString& target) {
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".download");
}
// Beside the partial file: the version (ETag or Last-Modified) its bytes belong to.
QString versionPath(const QString& target) { return partialPath(target) + QStringLiteral(".version"); }

}  // namespace

void ModelDownloader::run(const std::shared_ptr<Transfer>& transfer) {
    std::optional<Error> failure = download(*transfer);
    if (transfer->fd >= 0) {
        if (transfer->writer) {
            const int e = transfer->writer->finish();
            if (e != 0 && !failure) failure = posixError(e);
        }
        // A complete file goes into place without waiting for the disk: its marker (see
        // arrive) covers the time until the background sync has it. A partial file kept for
        // a resume is hashed as it stands by the next start, so it must be on disk whole.
        if (failure && ::fsync(transfer->fd) != 0) removeFile(transfer->tempPath);
        ::close(transfer->fd);
        transfer->fd = -1;
    }
    if (failure) {
        // Cut off or cancelled: what came is kept only when the server named its version,
        // so that the next start can ask for the rest of that same file.
        const std::string version = transfer->version();
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        if (!version.empty() && transfer->written > 0 && (status == 200 || status == 206)) {
            QFile file(versionPath(transfer->target));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(QByteArray::fromStdString(version)) < 0) {
                removeFile(transfer->tempPath);
            }
        } else if (!transfer->tempPath.isEmpty()) {
            removeFile(transfer->tempPath);
            removeFile(versionPath(transfer->target));
        }
        appLog(QStringLiteral("Model-download mislukt: ") + failure->localizedDescription);
        finish(transfer, std::move(failure));
        return;
    }
    std::optional<Error> result = arrive(*transfer);
    // Whatever the check said, this partial file is done with.
    if (!transfer->tempPath.isEmpty()) removeFile(transfer->tempPath);
    removeFile(versionPath(transfer->target));
    if (!result) sync_.sync(transfer->target);
    finish(transfer, std::move(result));
}

// The transfer itself; no value when the whole body is in the partial file.
std::optional<Error> ModelDownloader::download(Transfer& t) {
    if (t.multi == nullptr || t.easy == nullptr) return curlError(CURLE_FAILED_INIT, nullptr);
    // The partial file lives beside the model, so the move below is a rename.
    if (!QDir().mkpath(paths_.modelsFolder)) return posixError(errno != 0 ? errno : EACCES);
    t.tempPath = partialPath(t.target);

    // A partial file with its version is resumed: its bytes are hashed once, here, and the
    // server is asked for the rest of that version only.
    QFile versionFile(versionPath(t.target));
    const QByteArray version = versionFile.open(QIODevice::ReadOnly) ? versionFile.readAll().trimmed() : QByteArray();
    const std::int64_t have = fileSize(t.tempPath);
    const bool resume = !version.isEmpty() && have > 0;
    // Any other starts in a new file rather than a truncated one: a file truncated to
    // nothing is pushed to the disk when it is closed (the file system's guard for
    // rewritten files), and the marker's sync would then wait for all of it.
    if (!resume) removeFile(t.tempPath);
    t.fd = ::open(QFile::encodeName(t.tempPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (t.fd < 0) return posixError(errno);
    if (resume) {
        std::vector<char> buffer(kHashReadBytes);
        std::int64_t hashed = 0;
        while (hashed < have) {
            const ssize_t r = ::pread(t.fd, buffer.data(), buffer.size(), hashed);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || !t.sha1.add(buffer.data(), static_cast<size_t>(r))) return posixError(r < 0 ? errno : EIO);
            hashed += r;
        }
        if (::lseek(t.fd, 0, SEEK_END) != have) return posixError(errno);
        t.resumeFrom = have;
        t.written = have;
        t.headers = curl_slist_append(t.headers, ("If-Range: " + version.toStdString()).c_str());
        appLog(QStringLiteral("Model-download hervat vanaf %1 bytes").arg(have));
    }
    removeFile(versionPath(t.target));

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
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (t.resumeFrom > 0) {
        // A plain range, not libcurl's resume: that refuses a 200, which is how a server
        // answers If-Range for a file that changed, and how one that ignores ranges does.
        t.range = std::to_string(t.resumeFrom) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, t.range.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    }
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
            t.reportNow(true);
            if (result == CURLE_WRITE_ERROR && t.writeErrno != 0) return posixError(t.writeErrno);
            if (result != CURLE_OK) return curlError(result, t.errorText);
            return std::nullopt;
        }
        curl_multi_poll(t.multi, nullptr, 0, 1000, nullptr);
    }
}

// The whole body is in the partial file: check it and put it in place.
std::optional<Error> ModelDownloader::arrive(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && !(status == 206 && t.resumeFrom > 0))
        return Error::talvo(status, QStringLiteral("Download gaf status %1.").arg(status));

    // A file the catalog knows must be that file; any other only big enough: for the
    // catalog model it becomes, as big as that one.
    const auto find = [this](const QString& name) -> const ModelCatalogEntry* {
        for (const ModelCatalogEntry& e : catalog_) {
            if (e.fileName == name) return &e;
        }
        return nullptr;
    };
    const ModelCatalogEntry* entry = find(QUrl(QString::fromStdString(t.url)).fileName());
    const ModelCatalogEntry* becomes = t.target == paths_.model ? nullptr : find(QFileInfo(t.target).fileName());
    const std::int64_t minimum = entry != nullptr     ? entry->minimumBytes
                                 : becomes != nullptr ? becomes->minimumBytes
                                                      : minimumBytes_;
    const std::int64_t size = fileSize(t.tempPath);
    if (size < minimum) return Error::talvo(4, QStringLiteral("Download onvolledig (%1 bytes).").arg(size));
    const QString sha1 = t.sha1.hex();
    if (entry != nullptr && sha1 != entry->sha1) {
        appLog(QStringLiteral("Model-download: SHA-1 %1, verwacht %2").arg(sha1, entry->sha1));
        return Error::talvo(5, QStringLiteral("Download beschadigd: de controlesom klopt niet."));
    }
    // Marked before the move: a model that may not be on disk whole is never in place
    // without a marker that says so.
    if (std::optional<Error> failure = markUnsynced(t.target, size, sha1)) return failure;
    // rename() replaces the old model in one step: there is never a moment without one,
    // and a failed move leaves it as it was.
    if (::rename(QFile::encodeName(t.tempPath).constData(), QFile::encodeName(t.target).constData()) != 0) {
        const int e = errno;
        unmarkUnsynced(t.target);
        return posixError(e);
    }
    t.tempPath.clear();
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
