#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace talvo {

// Writes bytes into a pipe as fast as its reader takes them, from the Qt event loop, and
// closes it at the end or when the reader goes. Owns the descriptor; deletes itself.
// done, if given, hears once the descriptor is closed whether every byte went.
class PipeWriter final : public QObject {
public:
    static void start(int fd, QByteArray bytes, QObject* parent, std::function<void(bool complete)> done = {});
    ~PipeWriter() override;

private:
    PipeWriter(int fd, QByteArray bytes, QObject* parent, std::function<void(bool)> done);
    void writeSome();

    int fd_;
    QByteArray bytes_;
    qsizetype written_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(bool)> done_;
};

}  // namespace talvo
