#include "uSortList.h"

#include <cmath>
#include <cstring>

namespace vantorly {

namespace {
template <class T> std::int32_t order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// value x 86 400 000 to the nearest whole number, halves away from zero; a
// value between -1 and 0 is taken by its absolute value.
std::int64_t millisecondsOf(double v) {
    if (v > -1.0 && v < 0.0) v = -v;
    return static_cast<std::int64_t>(std::round(v * 86400000.0));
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
    if (millisecondsOf(a) == millisecondsOf(b)) return 0;
    const double wholeA = std::trunc(a), wholeB = std::trunc(b);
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
