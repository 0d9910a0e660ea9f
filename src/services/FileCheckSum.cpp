#include "FileCheckSum.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vantorly {

namespace {
constexpr qint64 BlockSize = qint64(1) << 20;

FileAccessRefusal& refusal() {
    static FileAccessRefusal r;
    return r;
}

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where
// it has them: several times the speed of Qt's own code, and a download of
// hundreds of MB is checked while the user waits.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void addData(QByteArrayView bytes) { EVP_DigestUpdate(ctx_, bytes.data(), std::size_t(bytes.size())); }
    QString hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, digest, &n);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(n)).toHex());
    }

private:
    EVP_MD_CTX* ctx_;
};

QString hexOf(Sha256& hash) { return hash.hex(); }
} // namespace

void SetFileAccessRefusal(FileAccessRefusal r) { refusal() = std::move(r); }

bool FileAccessRefused(TFileOp op, const QString& path) { return refusal() && refusal()(op, path); }

QString FileCheckSum(const QString& fileName) {
    if (FileAccessRefused(TFileOp::Read, fileName)) return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 expected = file.size();
    Sha256 hash;
    std::vector<char> block(static_cast<std::size_t>(BlockSize));
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), qint64(block.size()));
        if (n < 0) return {};
        if (n == 0) break;
        hash.addData(QByteArrayView(block.data(), n));
        total += n;
    }
    if (total < expected) return {};
    return hexOf(hash);
}

QString CheckSumOf(std::string_view bytes) {
    Sha256 hash;
    hash.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return hexOf(hash);
}

bool SameCheckSum(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<TFileContent> ReadFileAndHash(const QString& fileName, const ReadProgress& progress) {
    if (FileAccessRefused(TFileOp::Read, fileName)) return std::nullopt;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 expected = file.size();
    TFileContent content;
    // Room for what the file holds now; a file that grows while it is read
    // is read to its end all the same, and what was read is what is hashed.
    content.bytes.reserve(std::size_t(expected) + 4096); // the end-of-file probe needs no new buffer
    content.bytes.resize(std::size_t(expected));
    Sha256 hash;
    qint64 total = 0;
    for (;;) {
        // Only a file that grew since it was opened needs more room.
        if (std::size_t(total) == content.bytes.size()) content.bytes.resize(content.bytes.size() + 4096);
        char* at = content.bytes.data() + total;
        const qint64 n = file.read(at, std::min<qint64>(BlockSize, qint64(content.bytes.size()) - total));
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        hash.addData(QByteArrayView(at, n));
        total += n;
        if (progress) progress(total, std::max(expected, total));
    }
    if (total < expected) return std::nullopt;
    content.bytes.resize(std::size_t(total));
    content.checkSum = hexOf(hash);
    return content;
}

} // namespace vantorly
