#include "engines/ModelFileWriter.h"

#include "engines/Sha1.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talvo {

namespace {

// Few large writes, and the hash runs over long stretches at a time.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
// While one batch fills, the others are hashed and written.
constexpr std::size_t kBatches = 4;
// Writes all of data at offset in fd; 0 or errno.
int writeAll(int fd, const char* data, std::size_t n, std::int64_t at) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, data + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace

ModelFileWriter::ModelFileWriter(int fd, std::int64_t offset, Sha1& sha1)
    : fd_(fd), sha1_(sha1), ring_(kBatches), next_(offset) {
    for (Batch& batch : ring_) batch.bytes.resize(kBatchBytes);
    hasher_ = std::thread(
        [this] { consume(hashed_, [this](const Batch& b) { return sha1_.add(b.bytes.data(), b.size) ? 0 : EIO; }); });
    writer_ = std::thread([this] { consume(written_, [this](const Batch& b) { return write(b); }); });
}

ModelFileWriter::~ModelFileWriter() { finish(); }

int ModelFileWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool ModelFileWriter::append(const char* data, std::size_t n) {
    while (n > 0) {
        if (filled_ == 0) {
            // The batch about to fill must be hashed and written from its last round.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return error_ != 0 || handed_ - std::min(hashed_, written_) < kBatches; });
            if (error_ != 0) return false;
        }
        Batch& batch = ring_[handed_ % kBatches];  // handed_ changes on this thread only
        const std::size_t take = std::min(n, kBatchBytes - filled_);
        std::memcpy(batch.bytes.data() + filled_, data, take);
        filled_ += take;
        data += take;
        n -= take;
        if (filled_ == kBatchBytes && !hand()) return false;
    }
    return true;
}

bool ModelFileWriter::hand() {
    Batch& batch = ring_[handed_ % kBatches];
    batch.size = filled_;
    batch.at = next_;
    next_ += static_cast<std::int64_t>(filled_);
    filled_ = 0;
    {
        std::lock_guard lock(mutex_);
        ++handed_;
        if (error_ != 0) return false;
    }
    changed_.notify_all();
    return true;
}

int ModelFileWriter::finish() {
    if (!hasher_.joinable()) return error();
    if (filled_ > 0) hand();
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    hasher_.join();
    writer_.join();
    return error();
}

template <typename Work>
void ModelFileWriter::consume(std::uint64_t& done, Work work) {
    for (;;) {
        const Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return error_ != 0 || closing_ || done < handed_; });
            if (error_ != 0 || done == handed_) return;
            batch = &ring_[done % kBatches];
        }
        const int failure = work(*batch);
        {
            std::lock_guard lock(mutex_);
            if (failure != 0 && error_ == 0) error_ = failure;
            ++done;
        }
        changed_.notify_all();
    }
}

int ModelFileWriter::write(const Batch& batch) { return writeAll(fd_, batch.bytes.data(), batch.size, batch.at); }

}  // namespace talvo
