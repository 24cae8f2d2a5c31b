#include "app/TranscriptionEngines.h"

#include "config/Config.h"
#include "engines/CloudTranscription.h"
#include "engines/LocalModel.h"
#include "engines/LocalTranscription.h"

#include <thread>

namespace talvo {

TranscriptionEngines TranscriptionEngines::real() {
    TranscriptionEngines e;
    e.cloud = [](const QByteArray& wav, const Config& cfg, Completion completion) {
        transcribeCloud(wav, cfg, std::move(completion));
    };
    e.local = [](const QString& wavPath, const Config& cfg) { return transcribeLocal(wavPath, cfg); };
    e.localModelReady = [] { return talvo::localModelReady(); };
    // One short-lived thread per job: jobs are rare (one per dictation) and may block for
    // minutes, so a shared pool would only add a queue behind a hung one.
    e.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    return e;
}

}  // namespace talvo
