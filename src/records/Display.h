#pragma once
// Display rules shared by every record: money, numbers, flags and search text.
#include "Currency.h"

#include <string>
#include <string_view>

namespace vantorly {

// Regional formats used by the display rules. Read from the user's locale on
// first use; tests may install their own.
struct RegionalFormat {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    // Money patterns with "%1" standing for the unsigned amount text.
    std::string positiveMoney = "%1";
    std::string negativeMoney = "-%1";

    static const RegionalFormat& current();
    static void install(const RegionalFormat& format);
    static RegionalFormat fromSystemLocale();
};

// Money with exactly two decimals (rounded half away from zero), the regional
// currency symbol, placement, negative pattern and separators.
std::string MoneyText(Currency value);
void AppendMoneyText(std::string& out, Currency value);

// The general number format: shortest form with up to 15 significant digits,
// regional decimal separator, no thousands separator.
std::string GeneralNumberText(double value);
void AppendGeneralNumberText(std::string& out, double value);

// "Y" or "N".
std::string_view YesNoText(bool value);

// Upper-cases the ASCII letters a..z only; every other byte stays as it is.
void AsciiUpperInPlace(std::string& text);
std::string AsciiUpper(std::string_view text);

} // namespace vantorly
