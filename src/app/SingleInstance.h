#pragma once

#include "app/InstanceCommand.h"

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace talvo {

// One Talvo per data folder. Two would both answer the hotkey, paste every text twice and
// write the same recording and settings at once. The lock and the socket a second start
// knocks on live in the runtime folder ($XDG_RUNTIME_DIR), named after the data folder.
class SingleInstance {
public:
    explicit SingleInstance(const QString& dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock, or when no lock can be had at all (a
    // missing guard must never keep Talvo from starting); false while another holds it.
    bool acquire();
    // For a second start: hands the command to the running Talvo. True when it was told
    // (it acts on it in its own time); false when no Talvo listens.
    bool send(InstanceCommand command) const;
    // send(Show).
    bool knock() const { return send(InstanceCommand::Show); }
    // For the running Talvo: onCommand runs in the event loop for each command received.
    void listen(const std::function<void(InstanceCommand)>& onCommand);

    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

private:
    QString lockPath_;
    QString socketPath_;
    int fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace talvo
