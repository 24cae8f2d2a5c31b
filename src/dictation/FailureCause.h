#pragma once

#include "base/Error.h"

#include <QString>

#include <optional>

namespace talvo {

// A failure that ended (or interrupted) a dictation as the user is told about it, in the
// interface language: the words for the status line, and whether the user has to act on
// it (then a message panel says so too).
struct FailureCause {
    QString text;
    bool needsUser = false;
};

// The cause of an engine's error; `provider` names the cloud service for its errors.
FailureCause failureCause(const Error& error, const QString& provider);

// The status line while the local engine takes over from a failed cloud request.
QString fallbackStatusLine(const Error& cloudError, const QString& provider);

// The message panel's text for a dictation that failed: the cause shown, and the local
// engine's own cause when it failed too.
QString failureNotice(const FailureCause& shown, const std::optional<FailureCause>& alsoLocal);

}  // namespace talvo
