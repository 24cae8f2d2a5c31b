#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace talvo {

// What went wrong, in terms the interface can put in words of its own language (the
// description is the log's text and stays as the component wrote it).
enum class ErrorKind {
    Other,
    HttpStatus,      // the service answered with a status other than 200 (code = status)
    TimedOut,        // the service did not answer in time
    NoConnection,    // no network, the host unknown or the connection refused
    WhisperMissing,  // no whisper-cli to run
    ModelMissing,    // the offline model is not in place
    WhisperFailed,   // whisper-cli ended with an error (code = its status)
    TooLarge,        // an engine's output or a service's reply passed the size limit (code = the limit)
};

// An error as components report it: a domain, a code and a description for the user
// (Dutch for our own errors; the platform's own text for the platform's).
struct Error {
    QString domain;
    std::int64_t code = 0;
    QString localizedDescription;
    ErrorKind kind = ErrorKind::Other;

    static Error talvo(std::int64_t code, const QString& description) {
        return Error{QStringLiteral("Talvo"), code, description};
    }
    static Error talvo(std::int64_t code, const QString& description, ErrorKind kind) {
        return Error{QStringLiteral("Talvo"), code, description, kind};
    }
    bool operator==(const Error&) const = default;
};

// A transcription's outcome: the text, or why there is none.
using TextResult = std::variant<QString, Error>;

}  // namespace talvo
