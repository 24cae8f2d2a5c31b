#pragma once

#include <QByteArray>

#include <vector>

namespace talvo {

// Bytes held as a sequence of pieces, in order. The pieces are implicitly shared, so
// handing the whole on copies no bytes; joined() is the one place they are copied.
struct ByteChunks {
    std::vector<QByteArray> parts;

    ByteChunks() = default;
    explicit ByteChunks(QByteArray whole);
    explicit ByteChunks(std::vector<QByteArray> pieces) : parts(std::move(pieces)) {}

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // One contiguous copy of all the pieces.
    QByteArray joined() const;
};

}  // namespace talvo
