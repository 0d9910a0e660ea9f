#include "FileCheckSum.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vantorly::FileCheckSum;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(FileCheckSum, KnownDigests) {
    QTemporaryDir dir;
    struct Case {
        QByteArray content;
        const char* digest;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Three and a half blocks of the reader: the digest spans block ends.
        {QByteArray(3 * (1 << 20) + (1 << 19), 'a'),
         "34c8bdd269f89a091cf17d5d23503940e0abf61c4b6544e42854b9af437f31bb"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString path = writeFile(dir, QString::number(i++), c.content);
        EXPECT_EQ(FileCheckSum(path).toStdString(), c.digest) << "case " << i;
    }
}

TEST(FileCheckSum, UnopenableFileGivesEmptyText) {
    QTemporaryDir dir;
    EXPECT_TRUE(FileCheckSum(dir.filePath("missing")).isEmpty());
    // A folder opens on Linux but cannot be read.
    EXPECT_TRUE(FileCheckSum(dir.path()).isEmpty());
}

// The upload's one read: the bytes and the digest of exactly those bytes, the
// progress up to the file's size; a file refused through the seam gives
// nothing, as an unreadable one would.
TEST(FileCheckSum, ReadOnceAndHash) {
    QTemporaryDir dir;
    const QByteArray bytes(2 * (1 << 20) + 17, 'q');
    const QString path = writeFile(dir, "two-blocks", bytes);
    std::int64_t lastDone = 0, lastTotal = 0;
    auto content = vantorly::ReadFileAndHash(path, [&](std::int64_t done, std::int64_t total) {
        lastDone = done;
        lastTotal = total;
    });
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->bytes == bytes.toStdString());
    EXPECT_EQ(content->checkSum, FileCheckSum(path));
    EXPECT_EQ(content->checkSum, vantorly::CheckSumOf(content->bytes));
    EXPECT_EQ(lastDone, bytes.size());
    EXPECT_EQ(lastTotal, bytes.size());

    const QString empty = writeFile(dir, "empty", QByteArray());
    auto none = vantorly::ReadFileAndHash(empty);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->checkSum.toStdString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    vantorly::SetFileAccessRefusal(
        [&](vantorly::TFileOp op, const QString& p) { return op == vantorly::TFileOp::Read && p == path; });
    EXPECT_FALSE(vantorly::ReadFileAndHash(path).has_value());
    EXPECT_TRUE(FileCheckSum(path).isEmpty());
    EXPECT_FALSE(FileCheckSum(empty).isEmpty());
    vantorly::SetFileAccessRefusal({});
    EXPECT_FALSE(vantorly::ReadFileAndHash(dir.filePath("missing")).has_value());
}

TEST(FileCheckSum, SameCheckSumIgnoresCaseOnly) {
    using vantorly::SameCheckSum;
    EXPECT_TRUE(SameCheckSum("abcdef01", "ABCDEF01"));
    EXPECT_FALSE(SameCheckSum("abcdef01", "abcdef02"));
    EXPECT_FALSE(SameCheckSum("", "")); // a document without a checksum matches nothing
}
