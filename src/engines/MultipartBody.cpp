#include "engines/MultipartBody.h"

#include "config/Config.h"
#include "config/SpokenLanguages.h"

#include <QUuid>

namespace talvo {

QString newMultipartBoundary() {
    return QStringLiteral("Talvo-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray transcriptionFormBody(const QByteArray& wav, const Config& cfg, const QString& boundary) {
    return transcriptionForm(ByteChunks(wav), cfg, boundary).joined();
}

ByteChunks transcriptionForm(const ByteChunks& wav, const Config& cfg, const QString& boundary) {
    const QByteArray b = boundary.toUtf8();
    QByteArray head;
    auto field = [&](const char* name, const QString& value) {
        head += "--" + b + "\r\n";
        head += "Content-Disposition: form-data; name=\"";
        head += name;
        head += "\"\r\n\r\n";
        head += value.toUtf8();
        head += "\r\n";
    };
    field("model", cfg.cloudModel());
    // Without the field the service detects the language itself.
    if (cfg.language != kAutoLanguage) field("language", cfg.language);
    field("response_format", QStringLiteral("text"));
    if (!cfg.vocabulary.isEmpty()) field("prompt", cfg.vocabulary);
    head += "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
            "Content-Type: audio/wav\r\n\r\n";

    ByteChunks form;
    form.parts.reserve(wav.parts.size() + 2);
    form.parts.push_back(std::move(head));
    form.parts.insert(form.parts.end(), wav.parts.begin(), wav.parts.end());
    form.parts.push_back("\r\n--" + b + "--\r\n");
    return form;
}

}  // namespace talvo
