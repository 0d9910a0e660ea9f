#include "FileCheckSum.h"

#include <QCryptographicHash>
#include <QFile>

#include <vector>

namespace vantorly {

QString FileCheckSum(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 expected = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(std::size_t(1) << 20);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), qint64(block.size()));
        if (n < 0) return {};
        if (n == 0) break;
        hash.addData(QByteArrayView(block.data(), n));
        total += n;
    }
    if (total < expected) return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace vantorly
