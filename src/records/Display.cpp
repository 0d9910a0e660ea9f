/*
 * Turns amounts, floating-point numbers, flags and search text into display strings. The Append
 * functions add to the end of a caller's string, and MoneyText and GeneralNumberText wrap them for
 * a single value. Both number formats take their separators from one process-wide RegionalFormat,
 * built from the system locale on first use unless install has set one before. Money stays in
 * integer arithmetic throughout, while fractional doubles are first rounded to decimal digits and
 * then laid out by hand. Upper-casing does not depend on the locale.
 */
#include "Display.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace vantorly {

namespace {
std::mutex formatMutex;
RegionalFormat* installedFormat = nullptr;

std::string toUtf8(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

// Resumes the search after the inserted text, so a replacement is never scanned again. An empty
// search text would match at every position and never finish, so callers must pass a non-empty
// one.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
        text.replace(pos, what.size(), with);
}
} // namespace

RegionalFormat RegionalFormat::fromSystemLocale() {
    QLocale locale;
    RegionalFormat f;
    f.decimalSeparator = toUtf8(locale.decimalPoint());
    f.thousandsSeparator = toUtf8(locale.groupSeparator());
    // The locale's own money patterns, with the amount cut out of them.
    std::string one = toUtf8(locale.toString(1.0, 'f', 2));
    std::string positive = toUtf8(locale.toCurrencyString(1.0, QString(), 2));
    std::string negative = toUtf8(locale.toCurrencyString(-1.0, QString(), 2));
    // Both patterns are taken or neither: if the plain amount text cannot be found in one of them,
    // the struct's defaults "%1" and "-%1" remain.
    if (positive.find(one) != std::string::npos && negative.find(one) != std::string::npos) {
        replaceAll(positive, one, "%1");
        replaceAll(negative, one, "%1");
        f.positiveMoney = positive;
        f.negativeMoney = negative;
    }
    return f;
}

const RegionalFormat& RegionalFormat::current() {
    std::lock_guard lock(formatMutex);
    if (!installedFormat) installedFormat = new RegionalFormat(fromSystemLocale());
    return *installedFormat;
}

// Assigns into the existing object when there is one, so references handed out earlier by
// current() still point to it and see the new values.
void RegionalFormat::install(const RegionalFormat& format) {
    std::lock_guard lock(formatMutex);
    if (installedFormat)
        *installedFormat = format;
    else
        installedFormat = new RegionalFormat(format);
}

void AppendMoneyText(std::string& out, Currency value) {
    const RegionalFormat& f = RegionalFormat::current();
    std::int64_t raw = value.raw();
    std::uint64_t magnitude = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    // Raw values count ten-thousandths, so 100 make a cent: raw 12350 gives 12400 / 100 = 124
    // cents, shown as 1.24, while 12349 gives 123.
    std::uint64_t cents = (magnitude + 50) / 100; // half away from zero
    char digits[24];
    const std::size_t count =
        std::size_t(std::to_chars(digits, digits + sizeof digits, cents / 100).ptr - digits);
    // An amount that rounds to zero takes the positive pattern: raw -49 becomes 0 cents and shows
    // no minus sign.
    const std::string& pattern = (raw < 0 && cents != 0) ? f.negativeMoney : f.positiveMoney;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const std::size_t mark = pattern.find("%1", pos);
        out.append(pattern, pos, mark == std::string::npos ? std::string::npos : mark - pos);
        if (mark == std::string::npos) break;
        for (std::size_t i = 0; i < count; ++i) {
            // A separator goes in wherever the number of digits still to come is a multiple of
            // three; for 1234567 that is before the 2 and before the 5.
            if (i > 0 && (count - i) % 3 == 0) out += f.thousandsSeparator;
            out.push_back(digits[i]);
        }
        out += f.decimalSeparator;
        out.push_back(char('0' + cents % 100 / 10));
        out.push_back(char('0' + cents % 10));
        pos = mark + 2;
    }
}

std::string MoneyText(Currency value) {
    std::string text;
    AppendMoneyText(text, value);
    return text;
}

void AppendGeneralNumberText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    // Below 1e15 a whole number has at most 15 digits and fits in 64 bits, so the cast is exact
    // and no rounding is needed.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) { // whole numbers, as most levels are
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, std::int64_t(value)).ptr);
        return;
    }
    // 15 significant digits (correctly rounded, as printf's %.14e), then the
    // shortest form of them.
    char buf[40];
    // One digit before the point and 14 after it make 15. The sum 0.1 + 0.2 becomes
    // 3.00000000000000e-01, which the code below shortens to 0.3.
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buf), end, 'e');
    int exponent = 0;
    // std::from_chars rejects a leading plus sign, so it is skipped; a minus sign is left for it
    // to read.
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    const bool negative = buf[0] == '-';
    char mantissa[16];
    std::size_t digits = 0;
    for (const char* c = buf + (negative ? 1 : 0); c < e; ++c)
        if (*c != '.') mantissa[digits++] = *c;
    // Trailing zeros carry no value here, since the exponent keeps the magnitude; at least one
    // digit stays.
    while (digits > 1 && mantissa[digits - 1] == '0')
        --digits;
    const std::string_view m(mantissa, digits);
    const std::string& sep = RegionalFormat::current().decimalSeparator;
    if (negative) out += '-';
    // Exponents -5 to 14 are written without an E: 1.234e-05 gets four zeros after the point and
    // reads 0.00001234.
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += '0';
            out += sep;
            out.append(std::size_t(-exponent - 1), '0');
            out += m;
        } else if (std::size_t(exponent + 1) >= digits) {
            out += m;
            // Puts back zeros stripped above when the 15 digits rounded to a whole number:
            // mantissa 1 with exponent 2 reads 100.
            out.append(std::size_t(exponent + 1) - digits, '0');
        } else {
            out += m.substr(0, std::size_t(exponent + 1));
            out += sep;
            out += m.substr(std::size_t(exponent + 1));
        }
    } else {
        out += m.substr(0, 1);
        if (digits > 1) {
            out += sep;
            out += m.substr(1);
        }
        out += 'E';
        char exp[8];
        // The exponent has no plus sign and no padding, as in 1.5E20 or 1E-6.
        out.append(exp, std::to_chars(exp, exp + sizeof exp, exponent).ptr);
    }
}

std::string GeneralNumberText(double value) {
    std::string text;
    AppendGeneralNumberText(text, value);
    return text;
}

std::string_view YesNoText(bool value) { return value ? "Y" : "N"; }

void AsciiUpperInPlace(std::string& text) {
    // Eight bytes at a time (every list row's search text passes here): a byte
    // is a lower-case letter when its high bit is clear and its low seven bits
    // lie in 'a'..'z'; the sums below stay within their byte.
    constexpr std::uint64_t ones = 0x0101010101010101, high = ones * 0x80;
    char* p = text.data();
    const std::size_t words = text.size() / 8;
    for (std::size_t i = 0; i < words; ++i, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t low = w & ~high;
        const std::uint64_t fromA = low + ones * (0x80 - 'a'); // high bit set from 'a' on
        const std::uint64_t pastZ = low + ones * (0x7F - 'z'); // high bit set past 'z'
        // Exactly one of the two sums has its high bit set for a letter in range, and ~w drops
        // bytes that are not ASCII. For 'k' (0x6B) the sums are 0x8A and 0x70, leaving 0x80, which
        // shifted by two clears 0x20 and gives 'K'.
        const std::uint64_t lower = ~w & (fromA ^ pastZ) & high;
        w ^= lower >> 2; // 0x20 where a lower-case letter is
        std::memcpy(p, &w, 8);
    }
    // Handles the last zero to seven bytes, which do not fill a word.
    for (char* end = text.data() + text.size(); p < end; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - ('a' - 'A'));
}

std::string AsciiUpper(std::string_view text) {
    std::string s(text);
    AsciiUpperInPlace(s);
    return s;
}

} // namespace vantorly
