// A cloud service's reply is outside our control: any status and any body bytes must give
// either a clean transcript or an error whose text is the provider, the status and the
// start of the body, never a broken string.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "engines/CloudTranscription.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTextBoundaryFinder>

#include <cstdlib>

namespace {

int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talvo::fuzz::FuzzInput in(data, size);
    const std::uint8_t selector = in.byte();
    // Mostly the statuses that occur, sometimes any value at all.
    long status = 200;
    switch (selector % 4) {
        case 0: status = 200; break;
        case 1: status = 400 + in.byte() % 200; break;
        case 2: status = static_cast<long>(in.int64()); break;
        default: status = in.byte(); break;
    }
    const QString provider = (selector & 0x10) != 0 ? QStringLiteral("Groq") : QStringLiteral("OpenAI");
    const std::string rest = in.rest();
    const QByteArray body(rest.data(), static_cast<qsizetype>(rest.size()));
    const bool utf8 = QByteArrayView(body).isValidUtf8();
    const QString decoded = utf8 ? QString::fromUtf8(body) : QString();

    const talvo::TextResult result = talvo::cloudResult(status, body, provider);
    if (status == 200) {
        const auto* text = std::get_if<QString>(&result);
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(text->isValidUtf16());
        FUZZ_CHECK(*text == text->trimmed());
        if (!utf8) FUZZ_CHECK(text->isEmpty());
    } else {
        const auto* error = std::get_if<talvo::Error>(&result);
        FUZZ_CHECK(error != nullptr);
        FUZZ_CHECK(error->domain == QLatin1String("Talvo"));
        FUZZ_CHECK(error->code == status);
        const QString prefix = provider + QLatin1Char(' ') + QString::number(status) + QStringLiteral(": ");
        const QString& description = error->localizedDescription;
        FUZZ_CHECK(description.startsWith(prefix));
        FUZZ_CHECK(description.isValidUtf16());
        // The rest is the start of the body as text (nothing when the body is not UTF-8).
        const QString start = description.mid(prefix.size());
        FUZZ_CHECK(start.isEmpty() || decoded.startsWith(start));
        const int characters = graphemes(start);
        FUZZ_CHECK(characters <= 200);
        FUZZ_CHECK(start == decoded || characters == 200);
    }
    return 0;
}
