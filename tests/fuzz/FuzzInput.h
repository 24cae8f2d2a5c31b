#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talvo::fuzz {

// Splits one fuzzer input into the few parameters a target needs, taking them from the
// front, so a mutation of the leading bytes picks another path and the rest stays data.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }

    std::int64_t int64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
        return static_cast<std::int64_t>(v);
    }

    // A string of at most `max` bytes; its length comes from the input itself.
    std::string shortString(std::size_t max) {
        const std::size_t n = std::min<std::size_t>(byte() % (max + 1), size_);
        return take(n);
    }

    std::string rest() { return take(size_); }
    std::size_t remaining() const { return size_; }

private:
    std::string take(std::size_t n) {
        std::string s(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return s;
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace talvo::fuzz
