#include "Display.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdio>
#include <mutex>

namespace vantorly {

namespace {
std::mutex formatMutex;
RegionalFormat* installedFormat = nullptr;

std::string toUtf8(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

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

void RegionalFormat::install(const RegionalFormat& format) {
    std::lock_guard lock(formatMutex);
    if (installedFormat)
        *installedFormat = format;
    else
        installedFormat = new RegionalFormat(format);
}

std::string MoneyText(Currency value) {
    const RegionalFormat& f = RegionalFormat::current();
    std::int64_t raw = value.raw();
    std::uint64_t magnitude = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    std::uint64_t cents = (magnitude + 50) / 100; // half away from zero
    std::string digits = std::to_string(cents / 100);
    std::string amount;
    amount.reserve(digits.size() + digits.size() / 3 * f.thousandsSeparator.size() + 4);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) amount += f.thousandsSeparator;
        amount.push_back(digits[i]);
    }
    amount += f.decimalSeparator;
    amount.push_back(char('0' + cents % 100 / 10));
    amount.push_back(char('0' + cents % 10));
    std::string text = (raw < 0 && cents != 0) ? f.negativeMoney : f.positiveMoney;
    replaceAll(text, "%1", amount);
    return text;
}

std::string GeneralNumberText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // 15 significant digits, then the shortest form of them.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string s(buf);
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    bool negative = s[0] == '-';
    std::string mantissa;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.') mantissa.push_back(s[i]);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa == "1000000000000000") { // rounding carried into a new digit
        mantissa = "1";
        ++exponent;
    }
    const std::string& sep = RegionalFormat::current().decimalSeparator;
    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0" + sep + std::string(std::size_t(-exponent - 1), '0') + mantissa;
        } else if (std::size_t(exponent + 1) >= mantissa.size()) {
            out += mantissa + std::string(std::size_t(exponent + 1) - mantissa.size(), '0');
        } else {
            out += mantissa.substr(0, std::size_t(exponent + 1)) + sep +
                   mantissa.substr(std::size_t(exponent + 1));
        }
    } else {
        out += mantissa.substr(0, 1);
        if (mantissa.size() > 1) out += sep + mantissa.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return out;
}

std::string_view YesNoText(bool value) { return value ? "Y" : "N"; }

void AsciiUpperInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
}

std::string AsciiUpper(std::string_view text) {
    std::string s(text);
    AsciiUpperInPlace(s);
    return s;
}

} // namespace vantorly
