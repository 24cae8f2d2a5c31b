#pragma once

#include <QString>

#include <chrono>

namespace talvo {

class SerialQueue;

// Formats log time stamps as "yyyy-MM-dd HH:mm:ss" in local time.
struct LogFormatter {
    QString string(std::chrono::system_clock::time_point when) const;
};

inline constexpr std::int64_t kLogMaxBytes = 512000;

extern const LogFormatter kLogFormatter;

// The serial queue that does all log-file work; created on first use.
SerialQueue& logQueue();

// Makes path (Paths::log) the file appLog() appends to; until then lines are dropped.
// main() calls it once, before anything logs.
void openAppLog(const QString& path);

// Appends "<time stamp> <message>\n" to the log. Any thread; returns at once; never fails.
void appLog(const QString& message);

// From now on every log line shows this secret (and anything equal to it, whatever a
// server echoes) only as "sk-…" and its last four characters. Any thread.
void redactInLog(const QString& secret);
// The form a secret takes in the log.
QString redactedSecret(const QString& secret);

// Waits until every line logged so far has reached the file (tests, termination).
void appLogFlush();

}  // namespace talvo
