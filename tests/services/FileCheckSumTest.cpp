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
