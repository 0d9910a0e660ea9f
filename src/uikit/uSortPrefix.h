#pragma once
// Order-preserving prefixes of sort values: sorting computes one per row and
// key and compares them side by side, reading the records only where two
// prefixes are equal and incomplete. A prefix must order exactly as the
// comparison of its column does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace vantorly {

// An order-preserving 128-bit prefix of a sort value; `complete` says that
// the prefix holds the whole value, so equal prefixes mean equal values.
struct TSortPrefix {
    std::uint64_t hi = 0, lo = 0;
    bool complete = false;
};

// Order-preserving prefixes for the four comparisons. A text keeps its first
// 15 bytes (zero padded) and, in the last byte, its length when that is 15 or
// less, else 0xFF: texts of up to 15 bytes compare completely.
inline TSortPrefix StringSortPrefix(std::string_view s) {
    unsigned char b[16] = {};
    const std::size_t n = std::min<std::size_t>(s.size(), 15);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(s[i]);
    b[15] = s.size() <= 15 ? static_cast<unsigned char>(s.size()) : 0xFF;
    TSortPrefix p;
    for (int i = 0; i < 8; ++i)
        p.hi = (p.hi << 8) | b[i];
    for (int i = 8; i < 16; ++i)
        p.lo = (p.lo << 8) | b[i];
    p.complete = s.size() <= 15;
    return p;
}
inline TSortPrefix NumberSortPrefix(std::int64_t n) {
    return {std::uint64_t(n) ^ (std::uint64_t(1) << 63), 0, true};
}
// Dates before the epoch count days and fractions apart; they share prefix 0
// and are left to the full comparison, as are equal milliseconds.
inline TSortPrefix DateSortPrefix(double d) {
    if (!(d >= 0) || d > 1e7) return {};
    return {1 + std::uint64_t(std::llround(d * 86400000.0)), 0, false};
}

} // namespace vantorly
