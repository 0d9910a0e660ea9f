#pragma once
// Order-preserving prefixes of sort values: sorting computes one per row and
// key and compares them side by side, reading the records only where two
// prefixes are equal and incomplete. A prefix must order exactly as the
// comparison of its column does.
#include "uSortList.h"

#include <algorithm>
#include <bit>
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
// Dates and other Double columns: every double gets a complete prefix that
// orders as TSortObj::CompareDates does. With L = 2^36 days (below it values
// compare by millisecond counts) and ms(v) = |v| x 86 400 000 rounded half
// away from zero:
//
//   value          hi                                            lo
//   -inf           1                                             0
//   v <= -L        ~bits(whole part): 0x0010'0000'0000'0000      bits(|fraction|)
//                  .. 0x3DCF'FFFF'FFFF'FFFF
//   -L < v <= -1   0x3E00'0000'0000'0000 + whole part + L        ms(v)
//   -1 < v < L     0x4000'0000'0000'0000 + ms(v), at most         0
//                  0x9265'C000'0000'0000
//   v >= L         0xA000'0000'0000'0000                         bits(v)
//   +inf           0xE000'0000'0000'0000                         0
//   NaN            0xF000'0000'0000'0000                         0
//
// Before day 0 the day comes first and then the time of day, counted back
// from the whole part: within a day, the larger |v|, the later. Inverting the
// bits of a negative double orders it ascending; the bits of a non-negative
// double order it as they are. From -1 up the millisecond count alone orders
// (there the values one millisecond either side of a midnight are equal).
inline TSortPrefix DateSortPrefix(double d) {
    constexpr double limit = TSortObj::MillisecondDaysLimit;
    auto milliseconds = [](double v) {
        return std::uint64_t(std::llround(std::fabs(v) * TSortObj::MillisecondsPerDay));
    };
    if (std::isnan(d)) return {0xF000'0000'0000'0000, 0, true};
    if (d == HUGE_VAL) return {0xE000'0000'0000'0000, 0, true};
    if (d == -HUGE_VAL) return {1, 0, true};
    if (d >= limit) return {0xA000'0000'0000'0000, std::bit_cast<std::uint64_t>(d), true};
    if (d > -1.0) return {0x4000'0000'0000'0000 + milliseconds(d), 0, true};
    const double whole = std::trunc(d);
    if (d > -limit)
        return {0x3E00'0000'0000'0000 + std::uint64_t(std::int64_t(whole) + std::int64_t(limit)),
                milliseconds(d), true};
    return {~std::bit_cast<std::uint64_t>(whole), std::bit_cast<std::uint64_t>(whole - d), true};
}

} // namespace vantorly
