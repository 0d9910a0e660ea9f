#include "Base64.h"

#include <QByteArray>

namespace vantorly::wire {

std::string base64Encode(std::string_view bytes) {
    QByteArray raw = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QByteArray text = raw.toBase64();
    return std::string(text.constData(), std::size_t(text.size()));
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    QByteArray raw = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::string(result.decoded.constData(), std::size_t(result.decoded.size()));
}

} // namespace vantorly::wire
