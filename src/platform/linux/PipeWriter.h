#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace talvo {

// Writes bytes into a pipe as fast as its reader takes them, from the Qt event loop, and
// closes it at the end or when the reader goes. Owns the descriptor; deletes itself.
class PipeWriter final : public QObject {
public:
    static void start(int fd, QByteArray bytes, QObject* parent);
    ~PipeWriter() override;

private:
    PipeWriter(int fd, QByteArray bytes, QObject* parent);
    void writeSome();

    int fd_;
    QByteArray bytes_;
    qsizetype written_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace talvo
