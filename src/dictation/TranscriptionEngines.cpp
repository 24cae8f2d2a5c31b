#include "dictation/TranscriptionEngines.h"

#include "config/Config.h"
#include "engines/CloudTranscription.h"
#include "engines/LocalModel.h"
#include "engines/LocalTranscription.h"
#include "engines/WhisperBinary.h"

#include <thread>

namespace talvo {

TranscriptionEngines TranscriptionEngines::real(ApiSession& session, const Paths& paths) {
    return real(session, paths, resourcesFolder());
}

TranscriptionEngines TranscriptionEngines::real(ApiSession& session, const Paths& paths, const QString& resources) {
    TranscriptionEngines e;
    e.cloud = [&session](const QByteArray& wav, const Config& cfg, Completion completion) {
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
    e.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    return e;
}

}  // namespace talvo
