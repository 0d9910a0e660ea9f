#include "Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// ---- portable code -------------------------------------------------------------

namespace {

// Whole groups of three bytes, then the padded tail.
char* encodeScalar(char* out, const unsigned char* p, std::size_t n) {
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

// Quads without padding; false when one holds a character outside the alphabet.
bool decodeQuadsScalar(const unsigned char* in, std::size_t quads, unsigned char* out) {
    std::uint32_t invalid = 0;
    for (std::size_t q = 0; q < quads; ++q, in += 4, out += 3) {
        std::uint32_t v =
            Shifted.at[0][in[0]] | Shifted.at[1][in[1]] | Shifted.at[2][in[2]] | Shifted.at[3][in[3]];
        invalid |= v;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    return !(invalid & 0x01000000u);
}

// The final quad with its one or two '='.
bool decodePaddedQuad(const unsigned char* in, std::size_t padding, unsigned char* out) {
    std::uint32_t a = DecodeTable[in[0]], b = DecodeTable[in[1]];
    std::uint32_t c = padding == 2 ? 0 : DecodeTable[in[2]];
    if ((a | b | c) & 0x80) return false;
    std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
    out[0] = static_cast<unsigned char>(v >> 16);
    if (padding == 1) out[1] = static_cast<unsigned char>(v >> 8);
    return true;
}

// ---- AVX2 -----------------------------------------------------------------------
// Encoding: 24 bytes -> 32 characters per step (two 12-byte halves, one per
// 128-bit lane, split into 6-bit indexes by shifts and multiplies, mapped to
// characters through one 16-entry offset table). Decoding: 32 characters ->
// 24 bytes; a character's two nibbles look up two bit masks that share a bit
// exactly when the character is outside the alphabet, and a third table
// gives the offset from character to value. A block with an invalid
// character is left to the portable code, which rejects it.

#if defined(__x86_64__) || defined(__i386__)
#define VANTORLY_BASE64_AVX2 1

__attribute__((target("avx2"))) inline __m256i encodeBlock(const unsigned char* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    in = _mm256_shuffle_epi8(in, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2,
                                                  1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
    const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
    const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
    const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
    const __m256i indices = _mm256_or_si256(t1, t3);
    // 0-25 -> 13 ('A'), 26-51 -> 0 ('a' - 26), 52-61 -> 1-10 ('0' - 52),
    // 62 -> 11 ('+' - 62), 63 -> 12 ('/' - 63).
    __m256i key = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
    const __m256i less = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
    key = _mm256_or_si256(key, _mm256_and_si256(less, _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, key));
}

// Encodes the longest prefix of whole steps whose loads stay inside the
// input; returns the bytes consumed.
__attribute__((target("avx2"))) std::size_t encodeAvx2Prefix(char*& out, const unsigned char* p,
                                                             std::size_t n) {
    std::size_t i = 0;
    for (; i + 28 <= n; i += 24, out += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), encodeBlock(p + i));
    return i;
}

// Decodes whole steps while the 32-byte stores stay inside `quads` quads of
// output; returns the quads decoded (fewer at the first invalid character).
__attribute__((target("avx2"))) std::size_t decodeAvx2Prefix(const unsigned char* in, std::size_t quads,
                                                             unsigned char* out) {
    const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                           0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                           0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                             19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2f);
    std::size_t q = 0;
    // 8 quads per step; the store writes 32 bytes for 24, so 3 quads more
    // must follow.
    for (; q + 11 <= quads; q += 8, in += 32, out += 24) {
        __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask2F);
        const __m256i loNibbles = _mm256_and_si256(str, mask2F);
        const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
        const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
        if (!_mm256_testz_si256(lo, hi)) break;
        const __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
        const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
        str = _mm256_add_epi8(str, roll);
        // Four 6-bit values -> one 24-bit group per 32-bit word, then the
        // three bytes of each word in order and both lanes packed.
        const __m256i pairs = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
        __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        words = _mm256_shuffle_epi8(words,
                                    _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                                     2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
        words = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words);
    }
    return q;
}
#endif

bool detectAvx2() {
#ifdef VANTORLY_BASE64_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const bool HasAvx2 = detectAvx2();

bool decodeInto(std::string_view text, std::string& bytes, bool vectorised) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    if (text.empty()) return true;
    std::size_t padding = text.back() == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    bytes.resize(text.size() / 4 * 3);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t fullQuads = text.size() / 4 - (padding ? 1 : 0);
    std::size_t done = 0;
#ifdef VANTORLY_BASE64_AVX2
    if (vectorised) done = decodeAvx2Prefix(in, fullQuads, out);
#else
    (void)vectorised;
#endif
    if (!decodeQuadsScalar(in + done * 4, fullQuads - done, out + done * 3)) return false;
    if (padding) {
        if (!decodePaddedQuad(in + fullQuads * 4, padding, out + fullQuads * 3)) return false;
        bytes.resize(bytes.size() - padding);
    }
    return true;
}

char* encodeTo(char* out, std::string_view bytes, bool vectorised) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t done = 0;
#ifdef VANTORLY_BASE64_AVX2
    if (vectorised) done = encodeAvx2Prefix(out, p, bytes.size());
#else
    (void)vectorised;
#endif
    return encodeScalar(out, p + done, bytes.size() - done);
}

} // namespace

bool detail::base64HasAvx2() { return HasAvx2; }
char* detail::base64EncodeScalar(char* out, std::string_view bytes) { return encodeTo(out, bytes, false); }
bool detail::base64DecodeScalar(std::string_view text, std::string& bytes) {
    return decodeInto(text, bytes, false);
}
char* detail::base64EncodeAvx2(char* out, std::string_view bytes) { return encodeTo(out, bytes, true); }
bool detail::base64DecodeAvx2(std::string_view text, std::string& bytes) {
    return decodeInto(text, bytes, true);
}

// ---- the codec ------------------------------------------------------------------

char* base64EncodeTo(char* out, std::string_view bytes) { return encodeTo(out, bytes, HasAvx2); }

std::string base64Encode(std::string_view bytes) {
    std::string out(base64EncodedSize(bytes.size()), '\0');
    base64EncodeTo(out.data(), bytes);
    return out;
}

bool base64DecodeInto(std::string_view text, std::string& bytes) { return decodeInto(text, bytes, HasAvx2); }

std::optional<std::string> base64Decode(std::string_view text) {
    std::string bytes;
    if (!base64DecodeInto(text, bytes)) return std::nullopt;
    return bytes;
}

} // namespace vantorly::wire
