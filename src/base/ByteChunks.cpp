#include "base/ByteChunks.h"

namespace talvo {

ByteChunks::ByteChunks(QByteArray whole) {
    if (!whole.isEmpty()) parts.push_back(std::move(whole));
}

qsizetype ByteChunks::size() const {
    qsizetype total = 0;
    for (const QByteArray& part : parts) total += part.size();
    return total;
}

QByteArray ByteChunks::joined() const {
    if (parts.size() == 1) return parts.front();
    QByteArray whole;
    whole.reserve(size());
    for (const QByteArray& part : parts) whole.append(part);
    return whole;
}

}  // namespace talvo
