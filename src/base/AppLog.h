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

// Waits until every line logged so far has reached the file (tests, termination).
void appLogFlush();

}  // namespace talvo
