#pragma once

#include "base/Error.h"
#include "base/Paths.h"
#include "engines/LocalModel.h"
#include "engines/ModelSync.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace talvo {

class MainQueue;

// Fetches an offline model once, reports progress, checks what arrived and puts it in
// place (paths.model, or another file in the models folder). The body streams into a
// hidden partial file of that model's own in the models folder,
// so the final move is a rename and an existing model is only ever replaced whole. A file
// named in the catalog must match its SHA-1, computed as the bytes arrive. A transfer cut
// off from a server that named its version (ETag or Last-Modified) keeps its partial file,
// and the next start asks for the rest only (Range, with If-Range so that a changed file
// starts over). Progress reaches the main thread at most about 30 times a second. A
// checked model goes into place, and done is reported, without waiting for the disk; it
// becomes durable in the background (see ModelSync), and a quit waits a few seconds for
// that.
//
// Threads: start(), cancel(), isRunning(), the callbacks and the destructor belong to the
// main thread. Each download runs on a thread of its own; it touches only its own
// transfer and the files, hands every report to the main queue, and meets the main
// thread only at the running transfer (`task_`, under a mutex) and at the transfer's
// cancel flag (atomic).
class ModelDownloader {
public:
    // (fraction, bytes written, bytes expected); fraction 0 while the length is unknown.
    using ProgressHandler = std::function<void(double, std::int64_t, std::int64_t)>;
    // No value on success.
    using DoneHandler = std::function<void(std::optional<Error>)>;

    // Reports to mainQueue; fetches into paths.modelsFolder and paths.model. A file smaller
    // than minimumBytes is a cut-off download and is refused (tests use small models).
    // A file whose name is in the catalog needs that entry's size and checksum instead.
    // syncRunner runs the background work that makes a model durable (default: a thread).
    ModelDownloader(MainQueue& mainQueue, Paths paths, std::int64_t minimumBytes = kModelMinBytes,
                    std::vector<ModelCatalogEntry> catalog = modelCatalog(), ModelSync::Runner syncRunner = {});
    // Cancels a running download and waits for its thread. The main queue must outlive it.
    ~ModelDownloader();
    ModelDownloader(const ModelDownloader&) = delete;
    ModelDownloader& operator=(const ModelDownloader&) = delete;

    // Begins a download unless one is running: from url, or the built-in address of that
    // file when it is empty, into fileName in the models folder (empty: paths.model).
    void start(const QString& url, const QString& fileName = {});
    // Stops a running download; its error (cancelled) still reaches onDone.
    void cancel();
    bool isRunning() const;
    // Checks, off the main thread, the models an earlier run put in place but may not have
    // got onto the disk whole (it ended before their sync); each one that no longer
    // matches is removed and reaches onModelRemoved.
    void checkUnsynced();

    // Called on the main thread only. They stay installed after a download ends.
    ProgressHandler onProgress;
    DoneHandler onDone;
    // The file name of a model removed by checkUnsynced().
    std::function<void(const QString& fileName)> onModelRemoved;

private:
    struct Transfer;
    void run(const std::shared_ptr<Transfer>& transfer);
    std::optional<Error> download(Transfer& transfer);
    std::optional<Error> arrive(Transfer& transfer);
    void finish(const std::shared_ptr<Transfer>& transfer, std::optional<Error> result);

    MainQueue& mainQueue_;
    const Paths paths_;                             // read by the download's thread too
    const std::int64_t minimumBytes_;               // likewise
    const std::vector<ModelCatalogEntry> catalog_;  // likewise
    // Posted reports check it on the main thread, so none runs after destruction.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    mutable std::mutex mutex_;
    std::shared_ptr<Transfer> task_;  // present exactly while a download runs
    std::thread worker_;              // main thread only
    ModelSync sync_;                  // used by the download's thread too
};

}  // namespace talvo
