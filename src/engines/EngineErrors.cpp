#include "engines/EngineErrors.h"

#include <cstring>

namespace talvo {

Error posixError(int code) { return Error{QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code))}; }

Error curlError(CURLcode code, const char* detail) {
    const char* text = (detail != nullptr && detail[0] != '\0') ? detail : curl_easy_strerror(code);
    return Error{QStringLiteral("curl"), static_cast<std::int64_t>(code), QString::fromUtf8(text)};
}

}  // namespace talvo
