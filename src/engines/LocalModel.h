#pragma once

#include "base/Paths.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace talvo {

// Where the offline models come from unless config.json's model_url says otherwise: the
// folder, and the default model in it.
inline constexpr const char* kModelRemoteFolder = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
inline constexpr const char* kModelRemoteURL =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin";
// The smallest file that can be the whole model.
inline constexpr std::int64_t kModelMinBytes = 1500000000;

// A model Talvo knows: its file name in the model repository (and in the models folder),
// the smallest size that can be the whole file, its published SHA-1 and the size the
// offer names, rounded.
struct ModelCatalogEntry {
    QString name;
    QString fileName;
    std::int64_t minimumBytes = 0;
    QString sha1;
    std::int64_t shownBytes = 0;
};

// The models whisper-cli can be given, the default (large-v3-turbo) first.
const std::vector<ModelCatalogEntry>& modelCatalog();

// The catalog's model of that name (config.json's local_model); the default for an empty
// or unknown name.
const ModelCatalogEntry& localModelEntry(const QString& name);

// Where that model lives: its file name in paths.modelsFolder. The default model's is
// paths.model.
QString localModelPath(const Paths& paths, const ModelCatalogEntry& entry);

// True when the model file (Paths::model) exists and holds at least kModelMinBytes: a
// smaller file is a cut-off download and counts as absent.
bool localModelReady(const QString& modelPath, std::int64_t minimumBytes = kModelMinBytes);

}  // namespace talvo
