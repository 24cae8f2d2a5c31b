// whisper-cli's standard output is another program's bytes: whatever it prints, the
// transcript is one clean line, and output that is not UTF-8 gives no text at all.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "engines/LocalTranscription.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = talvo::whisperOutputText(output);

    if (!QByteArrayView(output).isValidUtf8()) FUZZ_CHECK(text.isEmpty());
    FUZZ_CHECK(text.isValidUtf16());
    FUZZ_CHECK(!text.contains(QLatin1Char('\n')));
    FUZZ_CHECK(text == text.trimmed());
    return 0;
}
