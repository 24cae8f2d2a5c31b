#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace talvo::test {

// The real portal frontend (xdg-desktop-portal) on the test's private session bus, for
// the desktop "talvotest", with tests/services/fake-portal-backend.py as that desktop's
// backend: the stand-in for dialogs nobody can click here. Both are stopped by PID when
// it goes. Needs run-with.sh's session bus (the keyring service).
class PortalFrontend {
public:
    struct Backend {
        QString name;            // its bus name, org.freedesktop.impl.portal.desktop.<id>
        QStringList interfaces;  // the impl interfaces its .portal file names; none: no backend
        QStringList arguments;   // for fake-portal-backend.py
        QString dataHome;        // where the frontend looks programs up; empty: the test's own
        QString readyInterface;  // a portal interface whose version must answer before start() ends
    };

    PortalFrontend() = default;
    ~PortalFrontend() { stop(); }
    PortalFrontend(const PortalFrontend&) = delete;
    PortalFrontend& operator=(const PortalFrontend&) = delete;

    // Starts the backend, then the frontend, and waits until both are on the bus.
    ::testing::AssertionResult start(const Backend& backend);
    // Starts fake-portal-backend.py alone, with arguments (its --frontend plays the
    // frontend too), and waits for name.
    ::testing::AssertionResult startBackendOnly(const QString& name, const QStringList& arguments);
    void stop();

    // The version a portal interface of the frontend reports; 0 without one.
    unsigned version(const QString& interface) const;
    bool registered(const QString& name) const;

    QProcess& frontend() { return frontend_; }
    QProcess& backend() { return backend_; }

private:
    QDBusConnection bus_ = QDBusConnection::sessionBus();
    QProcess backend_;
    QProcess frontend_;
};

}  // namespace talvo::test
