#include "engines/CloudTranscription.h"

#include "config/Config.h"
#include "engines/ApiSession.h"
#include "engines/MultipartBody.h"

#include <QByteArrayView>
#include <QTextBoundaryFinder>

namespace talvo {

namespace {

// Checked as a whole: a decoder fed the bytes would hold back a sequence cut off at the
// end instead of reporting it.
QString decodeUtf8OrEmpty(const QByteArray& bytes) {
    return QByteArrayView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString();
}

// The first `count` user-perceived characters: a cut never splits an accent from its
// letter or a pair of surrogates.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0) return text;
        ++seen;
    }
    return text.left(finder.position());
}

}  // namespace

TextResult cloudResult(long status, const QByteArray& body, const QString& providerName) {
    const QString text = decodeUtf8OrEmpty(body);
    if (status != 200) {
        const QString description = providerName + QLatin1Char(' ') + QString::number(status) + QStringLiteral(": ") +
                                    firstCharacters(text, 200);
        return Error::talvo(status, description, ErrorKind::HttpStatus);
    }
    return text.trimmed();
}

void transcribeCloud(const ByteChunks& wav, const Config& cfg, ApiSession& session,
                     std::function<void(TextResult)> completion) {
    const bool groq = cfg.provider == QLatin1String("groq");
    const QString endpoint = groq ? cfg.groqBaseURL + QStringLiteral("/openai/v1/audio/transcriptions")
                                  : cfg.openaiBaseURL + QStringLiteral("/v1/audio/transcriptions");
    const QString boundary = newMultipartBoundary();

    // libcurl sends header values as given: a line break in the key would start a header
    // of its own.
    QString key = cfg.apiKey;
    key.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QChar(0));

    HttpRequest request;
    request.url = endpoint.toStdString();
    request.headers = {
        "Authorization: Bearer " + key.toStdString(),
        "Content-Type: multipart/form-data; boundary=" + boundary.toStdString(),
    };
    request.body = transcriptionForm(wav, cfg, boundary);

    session.send(std::move(request),
                 [completion = std::move(completion), provider = cfg.providerName()](HttpOutcome outcome) {
                     if (auto* error = std::get_if<Error>(&outcome)) {
                         completion(std::move(*error));
                         return;
                     }
                     const auto& response = std::get<HttpResponse>(outcome);
                     completion(cloudResult(response.status, response.body, provider));
                 });
}

}  // namespace talvo
