#include "Currency.h"

#include <cstdlib>
#include <limits>

namespace vantorly {

namespace {
constexpr std::uint64_t MaxMagnitude = std::uint64_t(std::numeric_limits<std::int64_t>::max());
// 922337203685477 has 15 digits: an integer part with more is out of range.
constexpr std::int64_t MaxIntegerDigits = 15;
// Beyond this an exponent moves every digit out of range or below the fourth
// decimal, so larger ones need not be counted exactly.
constexpr std::int64_t ExponentCap = std::int64_t(1) << 40;

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::optional<Currency> Currency::parse(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    // The mantissa's digits are those of [intBegin, intEnd) then [fracBegin, fracEnd).
    const std::size_t intBegin = i;
    while (i < n && isDigit(text[i]))
        ++i;
    const std::size_t intEnd = i;
    std::size_t fracBegin = i, fracEnd = i;
    if (i < n && text[i] == '.') {
        fracBegin = ++i;
        while (i < n && isDigit(text[i]))
            ++i;
        fracEnd = i;
    }
    const std::size_t intLen = intEnd - intBegin;
    const std::size_t digitCount = intLen + (fracEnd - fracBegin);
    if (digitCount == 0) return std::nullopt;

    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
        if (i >= n || !isDigit(text[i])) return std::nullopt;
        for (; i < n && isDigit(text[i]); ++i)
            if (exponent < ExponentCap) exponent = exponent * 10 + (text[i] - '0');
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    auto digitAt = [&](std::size_t k) {
        return k < intLen ? text[intBegin + k] - '0' : text[fracBegin + (k - intLen)] - '0';
    };
    // Leading zeros count for nothing, wherever the point is.
    std::size_t first = 0;
    while (first < digitCount && digitAt(first) == 0)
        ++first;
    if (first == digitCount) return Currency{};

    // The point sits before mantissa digit `point`; the raw value is made of
    // the digits up to the fourth one after it, the rest is cut toward zero.
    const std::int64_t point = std::int64_t(intLen) + exponent;
    if (point - std::int64_t(first) > MaxIntegerDigits) return std::nullopt;
    std::uint64_t magnitude = 0; // at most 19 digits: no overflow
    for (std::int64_t k = std::int64_t(first); k < point + 4; ++k)
        magnitude = magnitude * 10 + std::uint64_t(std::size_t(k) < digitCount ? digitAt(std::size_t(k)) : 0);
    if (magnitude > MaxMagnitude + (negative ? 1 : 0)) return std::nullopt;
    return Currency::fromRaw(negative ? std::int64_t(std::uint64_t(0) - magnitude) : std::int64_t(magnitude));
}

std::size_t Currency::toChars(char* out) const {
    std::uint64_t magnitude = raw_ < 0 ? std::uint64_t(0) - std::uint64_t(raw_) : std::uint64_t(raw_);
    std::size_t len = 0;
    if (raw_ < 0) out[len++] = '-';
    std::uint64_t whole = magnitude / Scale;
    unsigned fraction = unsigned(magnitude % Scale);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n)
        out[len++] = digits[--n];
    if (fraction) {
        char frac[4] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                        char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
        int flen = 4;
        while (frac[flen - 1] == '0')
            --flen;
        out[len++] = '.';
        for (int i = 0; i < flen; ++i)
            out[len++] = frac[i];
    }
    return len;
}

void Currency::appendText(std::string& out) const {
    char buf[32];
    out.append(buf, toChars(buf));
}

std::string Currency::toText() const {
    std::string s;
    appendText(s);
    return s;
}

} // namespace vantorly
