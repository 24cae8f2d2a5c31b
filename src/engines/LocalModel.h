#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace talvo {

// Where the offline model comes from unless config.json's model_url says otherwise.
inline constexpr const char* kModelRemoteURL =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin";
// The smallest file that can be the whole model.
inline constexpr std::int64_t kModelMinBytes = 1500000000;

// A model Talvo knows: its file name in the model repository, the smallest size that can
// be the whole file and its published SHA-1.
struct ModelCatalogEntry {
    QString name;
    QString fileName;
    std::int64_t minimumBytes = 0;
    QString sha1;
};

// The models whisper-cli can be given, the default (large-v3-turbo) first.
const std::vector<ModelCatalogEntry>& modelCatalog();

// True when the model file (Paths::model) exists and holds at least kModelMinBytes: a
// smaller file is a cut-off download and counts as absent.
bool localModelReady(const QString& modelPath, std::int64_t minimumBytes = kModelMinBytes);

}  // namespace talvo
