#include "uSortList.h"

#include <cmath>
#include <cstring>

namespace vantorly {

namespace {
template <class T> std::int32_t order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Where the values that are not numbers of days sort: -inf before every
// number, +inf after every number, NaN after +inf.
int rankOf(double v) {
    if (std::isnan(v)) return 3;
    if (std::isinf(v)) return v < 0 ? 0 : 2;
    return 1;
}

// Whether two finite values fall on the same millisecond: value x 86 400 000
// to the nearest whole number, halves away from zero, a value between -1 and
// 0 taken by its absolute value.
//
// The count is taken only below 2^36 days. There |value| x 86 400 000 is
// below 2^36 x 86 400 000 ~ 5.94e18 < 2^63, and so is the rounded product
// (the bound is itself a double), so the count fits in 64 bits. From 2^36
// days on, neighbouring doubles are at least 2^(36 - 52) day = 2^-16 day
// ~ 1.3 s apart, so two different values there are never on the same
// millisecond: "same millisecond" is "the same value", which compares
// without any count (and a count would leave 64 bits at ~1.07e11 days
// anyway). Nor can a value below the limit share a millisecond with one at or
// above it: the largest double below 2^36 is 2^-17 day ~ 0.66 s short of it.
// The limit is a whole number, so all values of one whole day are on the same
// side of it.
bool sameMillisecond(double a, double b) {
    if (!(std::fabs(a) < TSortObj::MillisecondDaysLimit) || !(std::fabs(b) < TSortObj::MillisecondDaysLimit))
        return a == b;
    auto milliseconds = [](double v) {
        if (v > -1.0 && v < 0.0) v = -v;
        return std::llround(v * TSortObj::MillisecondsPerDay);
    };
    return milliseconds(a) == milliseconds(b);
}
} // namespace

TSortObj::TSortObj(std::int32_t column, std::uint8_t state) : column_(column) { SetState(state); }

void TSortObj::SetState(std::uint8_t state) {
    state_ = state;
    glyph_ = state == 1 ? 0 : (state == 2 ? 1 : -1);
}

void TSortObj::Toggle() { SetState(state_ == 0 ? 1 : (state_ == 1 ? 2 : 0)); }

std::int32_t TSortObj::directed(std::int32_t o) const {
    switch (state_) {
    case 1:
        return o;
    case 2:
        return -o;
    default:
        return 0;
    }
}

std::int32_t TSortObj::CompareNumbers(std::int64_t a, std::int64_t b) const { return directed(order(a, b)); }

std::int32_t TSortObj::CompareStrings(std::string_view a, std::string_view b) const {
    if (state_ == 0) return 0;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0; // memcmp compares unsigned bytes
    if (c == 0) return directed(order(a.size(), b.size()));
    return directed(c < 0 ? -1 : 1);
}

std::int32_t TSortObj::CompareDates(double a, double b) const {
    if (state_ == 0) return 0;
    if (const int ra = rankOf(a), rb = rankOf(b); ra != 1 || rb != 1) return directed(order(ra, rb));
    const double wholeA = std::trunc(a), wholeB = std::trunc(b);
    // A negative value counts its time of day back from its whole part
    // (-1.25 is 06:00 of day -1, -1.75 is 18:00), so the values either side
    // of a whole number below -1 are a day apart although they may round to
    // the same millisecond: -2 + 0.4 ms is the end of day -1, -2 the start of
    // day -2. Such values are told apart by their days, as on any other pair
    // of days; taking them as equal would make -2 equal to -2 + 0.4 ms but
    // sort it before -2.5, which sorts before -2 + 0.4 ms. Values from -1 up
    // count forwards, so a millisecond either side of their midnight is one.
    if (sameMillisecond(a, b) && (wholeA == wholeB || (wholeA >= 0 && wholeB >= 0))) return 0;
    // The fractions are exact: a value and its whole part are within a
    // factor of two of each other, or the whole part is 0.
    if (wholeA == wholeB) return directed(order(std::fabs(a - wholeA), std::fabs(b - wholeB)));
    return directed(order(a, b));
}

std::int32_t TSortObj::CompareFlags(std::uint8_t a, std::uint8_t b) const {
    return directed(order(unsigned(a), unsigned(b)));
}

void TSortList::SortByColumn(std::int32_t column) {
    bool found = false;
    for (std::size_t i = items_.size(); i-- > 0;) {
        TSortObj& e = *items_[i];
        if (e.Column() == column) {
            e.Toggle();
            if (e.State() == 0) e.SetState(1);
            found = true;
        } else {
            items_.erase(items_.begin() + std::ptrdiff_t(i));
        }
    }
    if (!found) items_.push_back(std::make_unique<TSortObj>(column, 1));
}

void TSortList::ToggleColumn(std::int32_t column) {
    std::size_t at = items_.size();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Column() == column) {
            at = i;
            break;
        }
    if (at == items_.size()) items_.push_back(std::make_unique<TSortObj>(column, 0));
    items_[at]->Toggle();
    if (items_[at]->State() == 0) items_.erase(items_.begin() + std::ptrdiff_t(at));
}

} // namespace vantorly
