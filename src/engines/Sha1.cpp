#include "engines/Sha1.h"

#include <QByteArray>

#include <openssl/evp.h>

namespace talvo {

Sha1::Sha1() : ctx_(EVP_MD_CTX_new()) { reset(); }

Sha1::~Sha1() { EVP_MD_CTX_free(ctx_); }

bool Sha1::reset() { return ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_sha1(), nullptr) == 1; }

bool Sha1::add(const char* data, std::size_t n) { return ctx_ != nullptr && EVP_DigestUpdate(ctx_, data, n) == 1; }

QString Sha1::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ctx_ == nullptr || EVP_DigestFinal_ex(ctx_, digest, &length) != 1) return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

}  // namespace talvo
