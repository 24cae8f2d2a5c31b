// The downloader's file writer: the bytes reach the file and the hash whole and in order
// although the hash and the writes run on threads of their own, batch boundaries falling
// anywhere in what libcurl hands over; and a write that fails says why.
#include "engines/ModelFileWriter.h"
#include "engines/Sha1.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

using namespace talvo;

namespace {

// Bytes that differ from batch to batch, so that one out of place or twice shows.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    unsigned x = seed;
    for (char& c : s) {
        x = x * 1103515245U + 12345U;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string readAll(int fd) {
    std::string s;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t r = ::pread(fd, buffer, sizeof buffer, at);
        if (r <= 0) return s;
        s.append(buffer, static_cast<std::size_t>(r));
        at += r;
    }
}

QString sha1Of(const std::string& s) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha1).toHex());
}

}  // namespace

TEST(ModelFileWriterTest, EveryByteReachesTheFileAndTheHashInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // (bytes already in the file, as after a resume; the piece sizes handed over in turn)
    const struct {
        std::size_t before;
        std::size_t total;
        std::size_t piece;
    } cases[] = {
        {0, 0, 1},                           // nothing came
        {0, 100, 7},                         // less than a batch
        {0, std::size_t{4} << 20, 1 << 20},  // exactly one batch
        {0, 37'000'003, 262'139},            // many batches, pieces across their edges
        {5'000'000, 9'000'001, 65'536},      // a resumed file: written after what it had
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << "+" << c.total << " in pieces of " << c.piece);
        const std::string path = (dir.path() + QStringLiteral("/partial")).toStdString();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string had = pattern(c.before, 1);
        ASSERT_EQ(::write(fd, had.data(), had.size()), static_cast<ssize_t>(had.size()));
        Sha1 sha1;
        ASSERT_TRUE(sha1.add(had.data(), had.size()));

        const std::string body = pattern(c.total, 2);
        {
            ModelFileWriter writer(fd, static_cast<std::int64_t>(c.before), sha1);
            for (std::size_t at = 0; at < body.size(); at += c.piece) {
                ASSERT_TRUE(writer.append(body.data() + at, std::min(c.piece, body.size() - at)));
            }
            EXPECT_EQ(writer.finish(), 0);
        }
        EXPECT_EQ(sha1.hex(), sha1Of(had + body));
        EXPECT_TRUE(readAll(fd) == had + body);
        ::close(fd);
    }
}

TEST(ModelFileWriterTest, AFileThatCannotBeWrittenGivesItsError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/partial")).toStdString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    Sha1 sha1;
    ModelFileWriter writer(fd, 0, sha1);
    const std::string body = pattern(std::size_t{40} << 20, 3);
    bool refused = false;
    for (std::size_t at = 0; at < body.size() && !refused; at += 65536)
        refused = !writer.append(body.data() + at, 65536);
    // More batches than the writer holds: the appends meet the failure before the end.
    EXPECT_EQ(writer.finish(), EBADF);
    EXPECT_EQ(writer.error(), EBADF);
    EXPECT_TRUE(refused);
    ::close(fd);
}
