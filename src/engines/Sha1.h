#pragma once

#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

namespace talvo {

// SHA-1 through libcrypto, which uses the CPU's SHA instructions where it has them.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    // Starts over; false when libcrypto failed.
    bool reset();
    bool add(const char* data, std::size_t n);
    // Lower-case hex; empty when libcrypto failed.
    QString hex();

private:
    evp_md_ctx_st* ctx_;
};

}  // namespace talvo
