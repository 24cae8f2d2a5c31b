#pragma once

#include <QString>

#include <cstdint>

namespace talvo {

// Where the offline model comes from unless config.json's model_url says otherwise.
inline constexpr const char* kModelRemoteURL =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin";
// The smallest file that can be the whole model.
inline constexpr std::int64_t kModelMinBytes = 1500000000;

// True when the model file (Paths::model) exists and holds at least kModelMinBytes: a
// smaller file is a cut-off download and counts as absent.
bool localModelReady(const QString& modelPath, std::int64_t minimumBytes = kModelMinBytes);

}  // namespace talvo
