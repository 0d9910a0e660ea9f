#include "Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vantorly::wire {

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(Alphabet[i])] = std::uint8_t(i);
    return t;
}
constexpr auto DecodeTable = makeDecodeTable();

// The decode table pre-shifted for each of the four positions of a quad; an
// invalid character sets bit 24, which no valid quad reaches.
struct ShiftedTables {
    std::uint32_t at[4][256];
};
constexpr ShiftedTables makeShiftedTables() {
    ShiftedTables t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t v = DecodeTable[std::size_t(c)];
        for (int k = 0; k < 4; ++k)
            t.at[k][c] = v == 0xFF ? 0x01000000u : std::uint32_t(v) << (18 - 6 * k);
    }
    return t;
}
constexpr ShiftedTables Shifted = makeShiftedTables();

// Two output characters for every 12 input bits: half the lookups of the
// one-character table.
struct PairTable {
    char chars[4096][2];
};
constexpr PairTable makePairTable() {
    PairTable t{};
    for (int i = 0; i < 4096; ++i) {
        t.chars[i][0] = Alphabet[i >> 6];
        t.chars[i][1] = Alphabet[i & 63];
    }
    return t;
}
constexpr PairTable Pairs = makePairTable();
} // namespace

char* base64EncodeTo(char* out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        std::memcpy(out, Pairs.chars[v >> 12], 2);
        std::memcpy(out + 2, Pairs.chars[v & 4095], 2);
        out += 4;
    }
    if (std::size_t rest = n - i) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (rest == 2) v |= std::uint32_t(p[i + 1]) << 8;
        out[0] = Alphabet[v >> 18];
        out[1] = Alphabet[(v >> 12) & 63];
        out[2] = rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out(base64EncodedSize(bytes.size()), '\0');
    base64EncodeTo(out.data(), bytes);
    return out;
}

bool base64DecodeInto(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    if (text.empty()) return true;
    std::size_t padding = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    bytes.resize(text.size() / 4 * 3);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t fullQuads = text.size() / 4 - (padding ? 1 : 0);
    std::uint32_t invalid = 0;
    for (std::size_t q = 0; q < fullQuads; ++q, in += 4, out += 3) {
        std::uint32_t v =
            Shifted.at[0][in[0]] | Shifted.at[1][in[1]] | Shifted.at[2][in[2]] | Shifted.at[3][in[3]];
        invalid |= v;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    if (invalid & 0x01000000u) return false;
    if (padding) {
        std::uint32_t a = DecodeTable[in[0]], b = DecodeTable[in[1]];
        std::uint32_t c = padding == 2 ? 0 : DecodeTable[in[2]];
        if ((a | b | c) & 0x80) return false;
        std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
        out[0] = static_cast<unsigned char>(v >> 16);
        if (padding == 1) out[1] = static_cast<unsigned char>(v >> 8);
        bytes.resize(bytes.size() - padding);
    }
    return true;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string bytes;
    if (!base64DecodeInto(text, bytes)) return std::nullopt;
    return bytes;
}

} // namespace vantorly::wire
