#include "engines/ModelSync.h"

#include "base/AppLog.h"
#include "engines/EngineErrors.h"
#include "engines/Sha1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace talvo {

namespace {

// Talvo ends within two seconds of being asked; a sync still running then leaves its
// marker, and the next start checks the model again.
constexpr std::chrono::milliseconds kQuitWait{800};
constexpr std::size_t kReadBytes = std::size_t{4} << 20;
const QString kMarkerSuffix = QStringLiteral(".unsynced");

// The models this process is making durable or checking. Never freed: a sync left running
// at exit may still reach it while static objects are destroyed.
struct Claims {
    std::mutex mutex;
    std::condition_variable changed;
    std::multiset<QString> syncing;  // a model downloaded again while its last sync runs is in twice
    std::set<QString> checking;
};
Claims& claims() {
    static auto* c = new Claims;
    return *c;
}

// Called with c.mutex held.
void releaseSync(Claims& c, const QString& model) {
    if (const auto it = c.syncing.find(model); it != c.syncing.end()) c.syncing.erase(it);
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

void removeFile(const QString& path) { ::unlink(encoded(path).constData()); }

// 0 or errno.
int syncPath(const QString& path, int flags) {
    const int fd = ::open(encoded(path).constData(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}
int syncFolderOf(const QString& path) { return syncPath(QFileInfo(path).path(), O_DIRECTORY); }

// The model and the entry naming it, on disk: 0 or errno.
int makeDurable(const QString& model) {
    if (const int e = syncPath(model, 0); e != 0) return e;
    return syncFolderOf(model);
}

struct Recorded {
    std::int64_t size = -1;
    QString sha1;
};

// What the marker says; no size when it is unreadable.
Recorded readMarker(const QString& marker) {
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    Recorded r;
    bool ok = false;
    if (fields.size() == 2) r.size = fields[0].toLongLong(&ok);
    if (!ok || fields[1].size() != 40) return {};
    r.sha1 = QString::fromLatin1(fields[1]);
    return r;
}

// The file's SHA-1; empty when it cannot be read whole.
QString hashFile(const QString& path, std::int64_t size) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha1 sha1;
    std::vector<char> buffer(kReadBytes);
    std::int64_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t r = ::pread(fd, buffer.data(), buffer.size(), done);
        if (r < 0 && errno == EINTR) continue;
        ok = r > 0 && sha1.add(buffer.data(), static_cast<std::size_t>(r));
        done += r;
    }
    ::close(fd);
    return ok && done == size ? sha1.hex() : QString();
}

// Decides about a model whose marker survived; the caller holds the claim.
UnsyncedCheck judge(const QString& model, const QString& marker) {
    const Recorded recorded = readMarker(marker);
    struct stat info {};
    if (recorded.size < 0 || ::stat(encoded(model).constData(), &info) != 0) {
        // The marker reaches the disk whole before the model is renamed into place: one cut
        // short, or one without a model, belongs to a download that never got that far.
        removeFile(marker);
        return UnsyncedCheck::Unmarked;
    }
    const auto size = static_cast<std::int64_t>(info.st_size);
    const QString name = QFileInfo(model).fileName();
    if (size == recorded.size && hashFile(model, size) == recorded.sha1) {
        // The same bytes: now they go to the disk for good before the marker goes.
        if (makeDurable(model) == 0) removeFile(marker);
        appLog(QStringLiteral("Model %1 na onderbreking gecontroleerd: in orde").arg(name));
        return UnsyncedCheck::Kept;
    }
    removeFile(model);
    removeFile(marker);
    syncFolderOf(model);
    appLog(QStringLiteral("Model %1 was niet volledig bewaard (%2 bytes, verwacht %3) en is verwijderd")
               .arg(name)
               .arg(size)
               .arg(recorded.size));
    return UnsyncedCheck::Removed;
}

}  // namespace

QString unsyncedMarkerPath(const QString& model) {
    const QFileInfo info(model);
    return info.path() + QStringLiteral("/.") + info.fileName() + kMarkerSuffix;
}

std::optional<Error> markUnsynced(const QString& model, std::int64_t size, const QString& sha1) {
    const QString marker = unsyncedMarkerPath(model);
    const int fd = ::open(encoded(marker).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return posixError(errno);
    const QByteArray text = QByteArray::number(static_cast<qlonglong>(size)) + ' ' + sha1.toLatin1() + '\n';
    int failure = 0;
    if (::write(fd, text.constData(), static_cast<std::size_t>(text.size())) != text.size())
        failure = errno != 0 ? errno : EIO;
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    ::close(fd);
    if (failure == 0) failure = syncFolderOf(marker);
    if (failure != 0) {
        removeFile(marker);
        return posixError(failure);
    }
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    c.syncing.insert(model);
    return std::nullopt;
}

void unmarkUnsynced(const QString& model) {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    releaseSync(c, model);
    if (c.syncing.count(model) == 0) removeFile(unsyncedMarkerPath(model));
}

UnsyncedCheck checkUnsyncedModel(const QString& model) {
    const QString marker = unsyncedMarkerPath(model);
    Claims& c = claims();
    {
        std::unique_lock lock(c.mutex);
        // This run's own model is sound while its sync runs.
        if (c.syncing.count(model) > 0) return UnsyncedCheck::Unmarked;
        c.changed.wait(lock, [&] { return c.checking.count(model) == 0; });
        if (!QFileInfo::exists(marker)) return UnsyncedCheck::Unmarked;
        c.checking.insert(model);
    }
    const UnsyncedCheck result = judge(model, marker);
    {
        std::lock_guard lock(c.mutex);
        c.checking.erase(model);
    }
    c.changed.notify_all();
    return result;
}

struct ModelSync::Jobs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;
};

ModelSync::ModelSync(Runner runner) : runner_(std::move(runner)), jobs_(std::make_shared<Jobs>()) {
    if (!runner_) {
        runner_ = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    }
}

ModelSync::~ModelSync() {
    bool closed = false;
    {
        std::lock_guard lock(jobs_->mutex);
        closed = jobs_->closed;
    }
    if (!closed) close(kQuitWait);
}

void ModelSync::run(std::function<void()> job) {
    {
        std::lock_guard lock(jobs_->mutex);
        ++jobs_->running;
    }
    runner_([jobs = jobs_, job = std::move(job)] {
        job();
        std::lock_guard lock(jobs->mutex);
        if (--jobs->running == 0) jobs->idle.notify_all();
    });
}

void ModelSync::sync(const QString& model) {
    run([model] {
        const bool durable = makeDurable(model) == 0;
        Claims& c = claims();
        std::lock_guard lock(c.mutex);
        releaseSync(c, model);
        // A newer download of the same model has a sync of its own to wait for.
        if (durable && c.syncing.count(model) == 0) removeFile(unsyncedMarkerPath(model));
    });
}

void ModelSync::checkFolder(const QString& folder, std::function<void(const QStringList& removed)> report) {
    run([folder, report = std::move(report), jobs = jobs_] {
        QStringList removed;
        const QStringList markers =
            QDir(folder).entryList({QStringLiteral(".*") + kMarkerSuffix}, QDir::Files | QDir::Hidden);
        for (const QString& marker : markers) {
            // .ggml-small.bin.unsynced belongs to ggml-small.bin.
            const QString name = marker.mid(1, marker.size() - 1 - kMarkerSuffix.size());
            if (checkUnsyncedModel(folder + QLatin1Char('/') + name) == UnsyncedCheck::Removed) removed << name;
        }
        std::lock_guard lock(jobs->mutex);
        if (!jobs->closed && report) report(removed);
    });
}

bool ModelSync::close(std::chrono::milliseconds bound) {
    std::unique_lock lock(jobs_->mutex);
    const bool finished = jobs_->idle.wait_for(lock, bound, [this] { return jobs_->running == 0; });
    jobs_->closed = true;
    return finished;
}

}  // namespace talvo
