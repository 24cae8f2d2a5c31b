#include "engines/MultipartBody.h"

#include "config/Config.h"
#include "config/SpokenLanguages.h"

#include <QUuid>

namespace talvo {

QString newMultipartBoundary() {
    return QStringLiteral("Talvo-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray transcriptionFormBody(const QByteArray& wav, const Config& cfg, const QString& boundary) {
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    auto field = [&](const char* name, const QString& value) {
        body += "--" + b + "\r\n";
        body += "Content-Disposition: form-data; name=\"";
        body += name;
        body += "\"\r\n\r\n";
        body += value.toUtf8();
        body += "\r\n";
    };
    const QByteArray fileHeader = "--" + b + "\r\n" +
                                  "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
                                  "Content-Type: audio/wav\r\n\r\n";
    const QByteArray closing = "\r\n--" + b + "--\r\n";

    // One allocation: the WAV dominates, the fields are small.
    const QString& vocabulary = cfg.vocabulary;
    body.reserve(wav.size() + fileHeader.size() + closing.size() + 512 + vocabulary.size() * 3);
    field("model", cfg.cloudModel());
    // Without the field the service detects the language itself.
    if (cfg.language != kAutoLanguage) field("language", cfg.language);
    field("response_format", QStringLiteral("text"));
    if (!vocabulary.isEmpty()) field("prompt", vocabulary);
    body += fileHeader;
    body += wav;
    body += closing;
    return body;
}

}  // namespace talvo
