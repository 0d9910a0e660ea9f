#include "Currency.h"

#include <cstdlib>
#include <limits>

namespace vantorly {

namespace {
using Wide = __int128;
constexpr Wide MaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr Wide MinRaw = std::numeric_limits<std::int64_t>::min();
} // namespace

std::optional<Currency> Currency::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    // Collect the significant digits and where the decimal point sits.
    Wide digits = 0;
    int scale = 0; // value = digits * 10^scale
    bool anyDigit = false, overflow = false;
    auto addDigit = [&](char c) {
        anyDigit = true;
        if (digits > MaxRaw * 10) { // far beyond any representable value
            overflow = true;
            return false;
        }
        digits = digits * 10 + (c - '0');
        return true;
    };
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (!addDigit(text[i])) ++scale;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Digits beyond what can matter after truncation are dropped.
            if (scale > -20 && addDigit(text[i])) --scale;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
        if (i >= text.size()) return std::nullopt;
        int exponent = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > 1000) return std::nullopt;
        }
        scale += expNegative ? -exponent : exponent;
    }
    if (i != text.size() || overflow) return std::nullopt;

    // Raw value = digits * 10^(scale + 4), truncated toward zero.
    int shift = scale + 4;
    Wide raw = digits;
    for (; shift > 0; --shift) {
        raw *= 10;
        if (raw > -MinRaw) return std::nullopt;
    }
    for (; shift < 0 && raw != 0; ++shift)
        raw /= 10;
    if (negative) raw = -raw;
    if (raw > MaxRaw || raw < MinRaw) return std::nullopt;
    return Currency::fromRaw(std::int64_t(raw));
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
