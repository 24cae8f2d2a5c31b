#include "dictation/TranscriptionEngines.h"

#include "config/Config.h"
#include "engines/ChildProcess.h"
#include "engines/CloudTranscription.h"
#include "engines/LocalModel.h"
#include "engines/LocalTranscription.h"
#include "engines/WhisperBinary.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace talvo {

namespace {

// The background threads under way, so that an ending application can wait for them
// instead of leaving one to post to a main queue that is gone.
struct BackgroundJobs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool stopped = false;
};

}  // namespace

TranscriptionEngines TranscriptionEngines::real(ApiSession& session, const Paths& paths) {
    return real(session, paths, resourcesFolder());
}

TranscriptionEngines TranscriptionEngines::real(ApiSession& session, const Paths& paths, const QString& resources) {
    TranscriptionEngines e;
    e.cloud = [&session](const ByteChunks& wav, const Config& cfg, Completion completion) {
        transcribeCloud(wav, cfg, session, std::move(completion));
    };
    e.local = [paths, resources](const QString& wavPath, const Config& cfg) {
        return transcribeLocal(wavPath, cfg, paths, kWhisperTimeout, std::chrono::seconds(3), resources, 0);
    };
    e.localModelReady = [paths](const Config& cfg) {
        const ModelCatalogEntry& model = localModelEntry(cfg.localModel);
        return talvo::localModelReady(localModelPath(paths, model), model.minimumBytes);
    };
    e.localEngineAvailable = [paths, resources] { return whisperBinaryURL(paths, resources).has_value(); };
    e.localEngineFolders = whisperSearchFolders(paths, resources);
    // One short-lived thread per job: jobs are rare (one per dictation) and may block for
    // minutes, so a shared pool would only add a queue behind a hung one.
    auto jobs = std::make_shared<BackgroundJobs>();
    e.background = [jobs](std::function<void()> work) {
        {
            std::lock_guard lock(jobs->mutex);
            if (jobs->stopped) return;
            ++jobs->running;
        }
        std::thread([jobs, work = std::move(work)] {
            work();
            std::lock_guard lock(jobs->mutex);
            if (--jobs->running == 0) jobs->idle.notify_all();
        }).detach();
    };
    e.stop = [jobs] {
        std::unique_lock lock(jobs->mutex);
        jobs->stopped = true;
        if (jobs->running == 0) return;
        lock.unlock();
        stopAllProcesses();
        lock.lock();
        // A killed whisper-cli ends its run at once; the bound only keeps a stuck
        // thread from holding up the exit.
        if (jobs->idle.wait_for(lock, std::chrono::seconds(1), [&] { return jobs->running == 0; })) allowProcesses();
    };
    return e;
}

}  // namespace talvo
