#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace talvo::bench {

// dbus-monitor on the session bus, logging every method call to the Secret Service's
// objects (/org/freedesktop/secrets and below) with its sender. Marks placed on the bus
// cut the log into windows: the bus delivers to the monitor in the order it routes, so a
// call that was answered before a mark was sent lies before that mark.
class SecretServiceMonitor {
public:
    struct Calls {
        int lookups = 0;  // SearchItems: one per key asked for
        int total = 0;    // every method call (sessions, secrets, unlocks, properties)
    };
    using Mark = int;  // a place in the log

    explicit SecretServiceMonitor(const QString& logFile);
    ~SecretServiceMonitor();
    SecretServiceMonitor(const SecretServiceMonitor&) = delete;
    SecretServiceMonitor& operator=(const SecretServiceMonitor&) = delete;

    // Sends a mark and waits until the monitor has logged it; none if it never does (the
    // first mark so shows that the monitor is up).
    std::optional<Mark> mark();
    // The calls logged between two marks whose sender `counted` accepts.
    Calls between(Mark from, Mark to, const std::function<bool(const QString& sender)>& counted) const;
    // The bus names of the connections of process pid among the senders logged so far (a
    // connection is asked while it is still on the bus).
    QStringList sendersOf(pid_t pid);

private:
    struct Call {
        QString sender, path, member;
    };
    std::vector<Call> calls() const;

    QString log_;
    int marks_ = 0;
    std::map<QString, std::optional<pid_t>> pids_;
    std::unique_ptr<QProcess> monitor_;
};

}  // namespace talvo::bench
