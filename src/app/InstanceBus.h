#pragma once

#include "app/InstanceCommand.h"

#include <QObject>
#include <QString>

#include <functional>

namespace talvo {

// Talvo on the session bus, under its bundle identifier: the commands of `talvo --toggle`
// and the like as methods, for desktops whose shortcuts call a D-Bus method and for
// scripts. Each call goes to the same handler as the single-instance socket's commands.
class InstanceBus final : public QObject {
    Q_OBJECT
public:
    explicit InstanceBus(std::function<void(InstanceCommand)> onCommand, QObject* parent = nullptr);
    ~InstanceBus() override;

    // Claims the name and offers the methods. False (and logged) without a session bus or
    // when another process holds the name; the socket still carries the commands then.
    bool publish();

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName() { return serviceName(); }

public Q_SLOTS:
    void Toggle();
    void Cancel();
    void PasteAgain();
    void Start();
    void Stop();

private:
    std::function<void(InstanceCommand)> onCommand_;
    bool published_ = false;
};

}  // namespace talvo
