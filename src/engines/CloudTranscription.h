#pragma once

#include "base/ByteChunks.h"
#include "base/Error.h"

#include <QByteArray>

#include <functional>

namespace talvo {

struct Config;
class ApiSession;

// Sends one recording on the session to the configured cloud service ("groq": Groq,
// anything else: OpenAI) and reports the trimmed transcript or an error. Returns at once;
// `completion` runs exactly once, later, on the session's worker thread (never the
// calling thread).
void transcribeCloud(const ByteChunks& wav, const Config& cfg, ApiSession& session,
                     std::function<void(TextResult)> completion);

// What a service's answer means: the trimmed text for 200, otherwise an error naming the
// provider, the status and the start of the body.
TextResult cloudResult(long status, const QByteArray& body, const QString& providerName);

}  // namespace talvo
