#include "platform/linux/PipeWriter.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace talvo {

void PipeWriter::start(int fd, QByteArray bytes, QObject* parent, std::function<void(bool complete)> done) {
    auto* writer = new PipeWriter(fd, std::move(bytes), parent, std::move(done));
    writer->writeSome();
}

PipeWriter::PipeWriter(int fd, QByteArray bytes, QObject* parent, std::function<void(bool)> done)
    : QObject(parent), fd_(fd), bytes_(std::move(bytes)), done_(std::move(done)) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

PipeWriter::~PipeWriter() {
    delete notifier_;
    ::close(fd_);
    if (done_) done_(written_ == bytes_.size());
}

void PipeWriter::writeSome() {
    while (written_ < bytes_.size()) {
        const ssize_t n = ::write(fd_, bytes_.constData() + written_, static_cast<size_t>(bytes_.size() - written_));
        if (n > 0) {
            written_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!notifier_) {
                notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
                connect(notifier_, &QSocketNotifier::activated, this, [this] { writeSome(); });
            }
            return;
        }
        break;  // the reader went away
    }
    if (notifier_) notifier_->setEnabled(false);
    deleteLater();
}

}  // namespace talvo
