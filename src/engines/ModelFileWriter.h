#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace talvo {

class Sha1;

// Puts a download's body into its partial file and its hash. The bytes gather in batches;
// each full batch is hashed on one thread and written on another while the next one fills,
// so receiving, hashing and writing overlap instead of taking turns. Writing leaves the
// bytes to the page cache: the disk is waited for after the model is in place (ModelSync),
// and starting it early would not help: the marker's sync before the rename would then
// wait for every block already given to the disk.
//
// Threads: append(), finish(), error() and the destructor belong to one thread (the
// download's). The hash and write threads touch only the batches handed to them, the
// Sha1 (hash thread) and the file (write thread) until finish() returns.
class ModelFileWriter {
public:
    // Writes from offset on in fd, which stays open and owned by the caller; adds the bytes
    // to sha1, which nothing else may use until finish() has returned.
    ModelFileWriter(int fd, std::int64_t offset, Sha1& sha1);
    // Finishes when finish() was not called.
    ~ModelFileWriter();
    ModelFileWriter(const ModelFileWriter&) = delete;
    ModelFileWriter& operator=(const ModelFileWriter&) = delete;

    // Takes n bytes; false once hashing or writing has failed (see error()).
    bool append(const char* data, std::size_t n);
    // Hands over the last batch and waits until everything is hashed and written; the
    // errno of the first failure, or 0.
    int finish();
    // The errno of the first failure so far, or 0.
    int error() const;

private:
    struct Batch {
        std::vector<char> bytes;
        std::size_t size = 0;
        std::int64_t at = 0;  // where in the file it goes
    };
    // Consumer: does work on each handed-over batch in order, counting them in done.
    template <typename Work>
    void consume(std::uint64_t& done, Work work);
    bool hand();  // hands the filling batch over
    int write(const Batch& batch);

    const int fd_;
    Sha1& sha1_;
    std::vector<Batch> ring_;
    std::int64_t next_;       // download thread: where the filling batch goes
    std::size_t filled_ = 0;  // download thread: bytes in the filling batch
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t handed_ = 0;   // batches handed over; the filling one is ring_[handed_ % size]
    std::uint64_t hashed_ = 0;   // of those, hashed
    std::uint64_t written_ = 0;  // of those, written
    bool closing_ = false;       // no more batches come
    int error_ = 0;
    std::thread hasher_;
    std::thread writer_;
};

}  // namespace talvo
