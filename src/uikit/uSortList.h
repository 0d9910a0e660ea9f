#pragma once
// Multi-column sort state of a list: an ordered list of keys, each a column
// with its direction, changed by header clicks; and the four comparisons the
// views' column tables use. Sort state is never stored.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vantorly {

class TSortObj {
public:
    TSortObj(std::int32_t column, std::uint8_t state);

    // State 0 not sorted, 1 ascending, 2 descending; Glyph follows it
    // (-1 none, 0 the ascending picture, 1 the descending picture).
    void SetState(std::uint8_t state);
    // 0 -> 1 -> 2 -> 0.
    void Toggle();

    std::int32_t Glyph() const { return glyph_; }
    std::int32_t Column() const { return column_; }
    std::uint8_t State() const { return state_; }

    // Each returns the order of A against B by its sign: the values' own order
    // in state 1, the reverse in state 2, 0 in state 0.
    std::int32_t CompareNumbers(std::int64_t a, std::int64_t b) const;
    // Byte-wise over the shorter length (case-sensitive, unsigned bytes); a
    // prefix sorts before the longer text.
    std::int32_t CompareStrings(std::string_view a, std::string_view b) const;
    // Equal on the same millisecond; otherwise, with equal whole days, the
    // absolute fractions decide; otherwise the values. Values on either side
    // of a whole number below -1 are a day apart in time and are told apart
    // by their days even on the same millisecond. -inf sorts before every
    // number, +inf after every number and NaN after +inf (every NaN equal to
    // every other).
    std::int32_t CompareDates(double a, double b) const;
    // Unsigned order of the byte, so false sorts before true.
    std::int32_t CompareFlags(std::uint8_t a, std::uint8_t b) const;

    static constexpr double MillisecondsPerDay = 86400000.0;
    // Dates compare by millisecond counts below this magnitude (2^36 days)
    // and as plain doubles from it on, where no two doubles share a
    // millisecond (see CompareDates).
    static constexpr double MillisecondDaysLimit = 68719476736.0;

private:
    std::int32_t directed(std::int32_t order) const;

    std::int32_t glyph_ = -1;
    std::int32_t column_ = 0;
    std::uint8_t state_ = 0;
};

class TSortList {
public:
    TSortList() = default;
    TSortList(const TSortList&) = delete;
    TSortList& operator=(const TSortList&) = delete;

    // Plain click: this column becomes the only key, its direction toggled
    // (a new key, or one that toggles to 0, starts ascending).
    void SortByColumn(std::int32_t column);
    // Ctrl-click: a new column is appended ascending, then turns descending,
    // then is removed; the other keys keep their states and order.
    void ToggleColumn(std::int32_t column);

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const TSortObj& operator[](std::size_t i) const { return *items_[i]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TSortObj>> items_;
};

} // namespace vantorly
