#pragma once
// Money: a signed 64-bit count of ten-thousandths. No double ever touches a stored amount.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorly {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) {
        Currency c;
        c.raw_ = raw;
        return c;
    }
    constexpr std::int64_t raw() const { return raw_; }

    // Exact decimal text: an optional sign, digits, an optional point and
    // fraction, and an optional exponent ("1.5", "-0.0001", "1e2"). Digits
    // beyond the fourth decimal are cut off toward zero, as the server does.
    // The text may have any number of digits; returns nothing for malformed
    // text or a value whose integer part is outside the 64-bit range.
    static std::optional<Currency> parse(std::string_view text);

    // The shortest exact decimal text: "15", "24.99", "-0.0001".
    std::string toText() const;
    void appendText(std::string& out) const;
    // Writes the text into buf (at least 24 bytes); returns its length.
    std::size_t toChars(char* buf) const;

    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    std::int64_t raw_ = 0;
};

} // namespace vantorly
