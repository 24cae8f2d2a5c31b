#pragma once

#include "base/Error.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

// A downloaded model is put in place as soon as its bytes are written and checked, before
// the disk has them all. Until a background fsync has made it durable, a marker beside it
// (.ggml-large-v3-turbo.bin.unsynced for ggml-large-v3-turbo.bin) records the size and SHA-1
// it was checked with. The marker is itself on disk before the model is renamed into
// place, so a marker that outlives the run that wrote it means the computer may have
// stopped with the model half on disk: that model is checked again before it is trusted.

// Where the marker of that model lives.
QString unsyncedMarkerPath(const QString& model);

// Writes the marker for model (its exact size and SHA-1) and waits until the marker and
// its folder entry are on disk. Any thread; the model is this run's own from now on, so
// checkUnsyncedModel leaves it alone until ModelSync::sync has finished with it.
std::optional<Error> markUnsynced(const QString& model, std::int64_t size, const QString& sha1);

// Takes back the marker of a model that did not go into place after all.
void unmarkUnsynced(const QString& model);

enum class UnsyncedCheck {
    Unmarked,  // no surviving marker: nothing to check
    Kept,      // the model matched its marker and is now on disk; the marker is gone
    Removed,   // the model did not match and was removed with its marker
};

// Checks a model whose marker survived an earlier run against what the marker recorded,
// removing it when it differs. Blocks for as long as hashing the model takes: never on
// the main thread. A check of the same model already under way is waited for.
UnsyncedCheck checkUnsyncedModel(const QString& model);

// The background work that makes models durable and checks surviving markers. Each job
// runs through the runner (by default on a thread of its own). Any thread.
class ModelSync {
public:
    using Runner = std::function<void(std::function<void()> job)>;
    explicit ModelSync(Runner runner = {});
    // close() with a few seconds' bound: a quit does not hang on a slow disk, and a sync
    // left unfinished leaves its marker for the next start to check.
    ~ModelSync();
    ModelSync(const ModelSync&) = delete;
    ModelSync& operator=(const ModelSync&) = delete;

    // Makes model and its folder entry durable, then removes its marker. A failure leaves
    // the marker, so the model is checked before its next use.
    void sync(const QString& model);
    // Checks every model in folder whose marker survived, then hands the file names of
    // those removed to report, on the job's thread; not after close().
    void checkFolder(const QString& folder, std::function<void(const QStringList& removed)> report);
    // Waits up to bound for the jobs under way; afterwards no job reports. True when none
    // was left running.
    bool close(std::chrono::milliseconds bound);

private:
    struct Jobs;
    void run(std::function<void()> job);

    Runner runner_;
    std::shared_ptr<Jobs> jobs_;
};

}  // namespace talvo
