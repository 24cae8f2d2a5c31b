#include "app/InstanceBus.h"

#include "base/AppInfo.h"
#include "base/AppLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>

namespace talvo {

InstanceBus::InstanceBus(std::function<void(InstanceCommand)> onCommand, QObject* parent)
    : QObject(parent), onCommand_(std::move(onCommand)) {}

InstanceBus::~InstanceBus() {
    if (!published_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath());
    bus.unregisterService(serviceName());
}

QString InstanceBus::serviceName() { return QString::fromLatin1(kBundleIdentifier); }

QString InstanceBus::objectPath() {
    return QLatin1Char('/') + serviceName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

bool InstanceBus::publish() {
    if (published_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        appLog(
            QStringLiteral("Geen sessiebus (%1): Talvo is niet via D-Bus te bedienen").arg(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(objectPath(), interfaceName(), this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllSlots)) {
        appLog(QStringLiteral("Kan %1 niet op de sessiebus zetten: %2").arg(objectPath(), bus.lastError().message()));
        return false;
    }
    // Another Talvo (another data folder) may hold the name: it keeps it, and this one
    // still answers its own socket.
    const auto reply = bus.interface()->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        appLog(QStringLiteral("De naam %1 op de sessiebus is al van een ander proces: deze Talvo is niet via D-Bus te "
                              "bedienen")
                   .arg(serviceName()));
        bus.unregisterObject(objectPath());
        return false;
    }
    published_ = true;
    return true;
}

void InstanceBus::Toggle() { onCommand_(InstanceCommand::Toggle); }
void InstanceBus::Cancel() { onCommand_(InstanceCommand::Cancel); }
void InstanceBus::PasteAgain() { onCommand_(InstanceCommand::PasteAgain); }
void InstanceBus::Start() { onCommand_(InstanceCommand::Start); }
void InstanceBus::Stop() { onCommand_(InstanceCommand::Stop); }

}  // namespace talvo
