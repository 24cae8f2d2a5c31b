#include "dictation/SecretServiceMonitor.h"

#include "dictation/BenchSession.h"

#include "TalvoProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace talvo::bench {

namespace {

const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
// Marks are pings (answered by the service's D-Bus library itself) on paths of their own.
const QString kMarkPath = kSecretsPath + QStringLiteral("/bench_mark_");

}  // namespace

SecretServiceMonitor::SecretServiceMonitor(const QString& logFile)
    : log_(logFile), monitor_(std::make_unique<QProcess>()) {
    monitor_->setStandardOutputFile(log_);
    monitor_->setStandardErrorFile(log_ + QStringLiteral(".err"));
    // --profile: one tab-separated line per message (type, time, serial, sender,
    // destination, path, interface, member); path_namespace catches calls addressed to the
    // well-known name and to the service's unique name alike.
    monitor_->start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--session"), QStringLiteral("--profile"),
                     QStringLiteral("type='method_call',path_namespace='") + kSecretsPath + QLatin1Char('\'')});
}

SecretServiceMonitor::~SecretServiceMonitor() {
    if (monitor_->state() == QProcess::NotRunning) return;
    monitor_->terminate();
    if (!monitor_->waitForFinished(10000)) {
        monitor_->kill();
        monitor_->waitForFinished();
    }
}

std::vector<SecretServiceMonitor::Call> SecretServiceMonitor::calls() const {
    std::vector<Call> found;
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> field = line.split('\t');
        if (field.size() < 8 || field[0] != "mc") continue;
        found.push_back({QString::fromUtf8(field[3]), QString::fromUtf8(field[5]), QString::fromUtf8(field[7])});
    }
    return found;
}

std::optional<SecretServiceMonitor::Mark> SecretServiceMonitor::mark() {
    if (!monitor_->waitForStarted()) return std::nullopt;
    const QString path = kMarkPath + QString::number(++marks_);
    // Pinged again until logged: a monitor that has just started sees nothing until the
    // bus has made it one.
    std::optional<Mark> at;
    test::waitFor([&] {
        BenchSession::run(QStringLiteral("gdbus"),
                          {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                           QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"), path,
                           QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Peer.Ping")});
        const auto logged = calls();
        for (std::size_t i = 0; i < logged.size(); ++i) {
            if (logged[i].path == path) at = static_cast<Mark>(i);
        }
        return at.has_value() || monitor_->state() != QProcess::Running;
    });
    return at;
}

SecretServiceMonitor::Calls SecretServiceMonitor::between(
    Mark from, Mark to, const std::function<bool(const QString& sender)>& counted) const {
    Calls c;
    const auto logged = calls();
    for (auto i = static_cast<std::size_t>(from) + 1; i < logged.size() && i < static_cast<std::size_t>(to); ++i) {
        const Call& call = logged[i];
        if (call.path.startsWith(kMarkPath) || !counted(call.sender)) continue;
        ++c.total;
        if (call.member == QLatin1String("SearchItems")) ++c.lookups;
    }
    return c;
}

QStringList SecretServiceMonitor::sendersOf(pid_t pid) {
    static const QRegularExpression uint32(QStringLiteral(R"(\(uint32 (\d+),\))"));
    QStringList names;
    for (const Call& call : calls()) {
        auto known = pids_.find(call.sender);
        if (known == pids_.end()) {
            QByteArray out;
            // A connection that has left the bus gives an error: no process of ours.
            const int status =
                BenchSession::run(QStringLiteral("gdbus"),
                                  {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                                   QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), call.sender},
                                  &out);
            const auto m = uint32.match(QString::fromUtf8(out));
            std::optional<pid_t> owner;
            if (status == 0 && m.hasMatch()) owner = static_cast<pid_t>(m.captured(1).toLongLong());
            known = pids_.emplace(call.sender, owner).first;
        }
        if (known->second == pid && !names.contains(call.sender)) names << call.sender;
    }
    return names;
}

}  // namespace talvo::bench
