#include "PortalFrontend.h"

#include "PumpEvents.h"
#include "TestEnv.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QProcessEnvironment>

namespace talvo::test {
namespace {

const QString kFrontend = QStringLiteral("org.freedesktop.portal.Desktop");

QString backendScript() {
    return qEnvironmentVariable("TALVO_TEST_SOURCE_DIR") + QStringLiteral("/tests/services/fake-portal-backend.py");
}

}  // namespace

::testing::AssertionResult PortalFrontend::startBackendOnly(const QString& name, const QStringList& arguments) {
    if (!bus_.isConnected()) return ::testing::AssertionFailure() << "no session bus: needs run-with.sh keyring";
    backend_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend_.start(QStringLiteral("/usr/bin/python3"), QStringList{backendScript()} + arguments);
    pumpUntil([&] { return registered(name) || backend_.state() == QProcess::NotRunning; });
    if (!registered(name)) return ::testing::AssertionFailure() << "the fake backend did not start";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PortalFrontend::start(const Backend& backend) {
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    const QString portals = tmp + QStringLiteral("/portals");
    // Only this backend serves the test's desktop.
    QDir(portals).removeRecursively();
    QDir().mkpath(portals);
    if (!backend.interfaces.isEmpty()) {
        const QString id = backend.name.section(QLatin1Char('.'), -1);
        writeFile(portals + QLatin1Char('/') + id + QStringLiteral(".portal"),
                  "[portal]\nDBusName=" + backend.name.toUtf8() +
                      "\nInterfaces=" + backend.interfaces.join(QLatin1Char(';')).toUtf8() + ";\nUseIn=talvotest\n");
        if (auto started = startBackendOnly(backend.name, backend.arguments); !started) return started;
    } else if (!bus_.isConnected()) {
        return ::testing::AssertionFailure() << "no session bus: needs run-with.sh keyring";
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("talvotest"));
    if (!backend.dataHome.isEmpty()) env.insert(QStringLiteral("XDG_DATA_HOME"), backend.dataHome);
    frontend_.setProcessEnvironment(env);
    frontend_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    frontend_.setStandardOutputFile(tmp + QStringLiteral("/xdg-desktop-portal.log"));
    frontend_.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("-r")});
    pumpUntil([&] { return registered(kFrontend) || frontend_.state() == QProcess::NotRunning; });
    if (!registered(kFrontend)) return ::testing::AssertionFailure() << "the portal frontend did not start";
    // The name can be on the bus a moment before the portal's interfaces answer.
    if (!backend.readyInterface.isEmpty() && !pumpUntil([&] { return version(backend.readyInterface) >= 1; }))
        return ::testing::AssertionFailure() << "the portal frontend has no " << backend.readyInterface.toStdString();
    return ::testing::AssertionSuccess();
}

void PortalFrontend::stop() {
    for (QProcess* p : {&frontend_, &backend_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) p->kill();
        p->waitForFinished();
    }
}

unsigned PortalFrontend::version(const QString& interface) const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(kFrontend, QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusReply<QDBusVariant> reply = bus_.call(get);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
}

bool PortalFrontend::registered(const QString& name) const { return bus_.interface()->isServiceRegistered(name); }

}  // namespace talvo::test
