#include "app/SingleInstance.h"

#include "base/AppLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace talvo {
namespace {

// One line per command on the socket; a Talvo of before the commands knew only "show".
QByteArray wireName(InstanceCommand command) {
    switch (command) {
        case InstanceCommand::Toggle: return QByteArrayLiteral("toggle\n");
        case InstanceCommand::Cancel: return QByteArrayLiteral("cancel\n");
        case InstanceCommand::PasteAgain: return QByteArrayLiteral("paste-again\n");
        case InstanceCommand::Start: return QByteArrayLiteral("start\n");
        case InstanceCommand::Stop: return QByteArrayLiteral("stop\n");
        case InstanceCommand::Show: break;
    }
    return QByteArrayLiteral("show\n");
}

std::optional<InstanceCommand> commandOnWire(const QByteArray& line) {
    for (const InstanceCommand command : {InstanceCommand::Show, InstanceCommand::Toggle, InstanceCommand::Cancel,
                                          InstanceCommand::PasteAgain, InstanceCommand::Start, InstanceCommand::Stop})
        if (line == wireName(command)) return command;
    return std::nullopt;
}

QString runtimeFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) return runtime;
    // Without a runtime folder: the shared temporary folder, with the user in the name.
    return QDir::tempPath();
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder) {
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(dataFolder)), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString base = runtimeFolder() + QStringLiteral("/talvo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(key));
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (fd_ >= 0) ::close(fd_);
}

bool SingleInstance::acquire() {
    if (fd_ >= 0) return true;
    const QByteArray path = QFile::encodeName(lockPath_);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        appLog(QStringLiteral("Kan %1 niet openen (%2): een tweede Talvo wordt niet tegengehouden")
                   .arg(lockPath_, QString::fromLocal8Bit(std::strerror(errno))));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        appLog(QStringLiteral("Kan %1 niet vergrendelen (%2): een tweede Talvo wordt niet tegengehouden")
                   .arg(lockPath_, QString::fromLocal8Bit(std::strerror(error))));
        return true;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::send(InstanceCommand command) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(2000)) return false;
    socket.write(wireName(command));
    const bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::listen(const std::function<void(InstanceCommand)>& onCommand) {
    if (fd_ < 0 || server_) return;
    // Holding the lock makes any socket left at the path one of a Talvo that is gone.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        appLog(QStringLiteral("Kan %1 niet openen (%2): een tweede start toont niets")
                   .arg(socketPath_, server_->errorString()));
        server_.reset();
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onCommand] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onCommand] {
                // A line of one command; anything else on the socket is not ours to act on.
                if (!socket->canReadLine()) return;
                if (const auto command = commandOnWire(socket->readLine(64))) onCommand(*command);
                socket->disconnectFromServer();
            });
        }
    });
}

}  // namespace talvo
