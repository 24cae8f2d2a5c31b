#include "engines/LocalModel.h"

#include <QFile>

#include <sys/stat.h>

namespace talvo {

const std::vector<ModelCatalogEntry>& modelCatalog() {
    // Sizes a little under the published ones (1.5 GiB, 547 MiB, 466 MiB, 142 MiB); the
    // checksum is what proves a file whole.
    static const std::vector<ModelCatalogEntry> catalog{
        {QStringLiteral("large-v3-turbo"), QStringLiteral("ggml-large-v3-turbo.bin"), kModelMinBytes,
         QStringLiteral("4af2b29d7ec73d781377bfd1758ca957a807e941"), 1600000000},
        {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), 570000000,
         QStringLiteral("e050f7970618a659205450ad97eb95a18d69c9ee"), 574000000},
        {QStringLiteral("small"), QStringLiteral("ggml-small.bin"), 485000000,
         QStringLiteral("55356645c2b361a969dfd0ef2c5a50d530afd8d5"), 488000000},
        {QStringLiteral("base"), QStringLiteral("ggml-base.bin"), 147000000,
         QStringLiteral("465707469ff3a37a2b9b8d8f89f2f99de7299dac"), 148000000},
    };
    return catalog;
}

const ModelCatalogEntry& localModelEntry(const QString& name) {
    const auto& catalog = modelCatalog();
    for (const ModelCatalogEntry& entry : catalog) {
        if (entry.name == name) return entry;
    }
    return catalog.front();
}

QString localModelPath(const Paths& paths, const ModelCatalogEntry& entry) {
    return paths.modelsFolder + QLatin1Char('/') + entry.fileName;
}

bool localModelReady(const QString& modelPath, std::int64_t minimumBytes) {
    const QByteArray path = QFile::encodeName(modelPath);
    struct stat info {};
    // stat follows a symbolic link: a model linked in from elsewhere counts by its target.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && static_cast<std::int64_t>(info.st_size) >= minimumBytes;
}

}  // namespace talvo
