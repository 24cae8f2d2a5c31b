#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace talvo {

// An error as components report it: a domain, a code and a description for the user
// (Dutch for our own errors; the platform's own text for the platform's).
struct Error {
    QString domain;
    std::int64_t code = 0;
    QString localizedDescription;

    static Error talvo(std::int64_t code, const QString& description) {
        return Error{QStringLiteral("Talvo"), code, description};
    }
    bool operator==(const Error&) const = default;
};

// A transcription's outcome: the text, or why there is none.
using TextResult = std::variant<QString, Error>;

}  // namespace talvo
