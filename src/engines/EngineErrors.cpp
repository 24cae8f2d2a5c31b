#include "engines/EngineErrors.h"

#include <cstring>

namespace talvo {

Error posixError(int code) { return Error{QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code))}; }

ErrorKind curlErrorKind(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return ErrorKind::TimedOut;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT: return ErrorKind::NoConnection;
        default: return ErrorKind::Other;
    }
}

Error curlError(CURLcode code, const char* detail) {
    const char* text = (detail != nullptr && detail[0] != '\0') ? detail : curl_easy_strerror(code);
    return Error{QStringLiteral("curl"), static_cast<std::int64_t>(code), QString::fromUtf8(text), curlErrorKind(code)};
}

}  // namespace talvo
