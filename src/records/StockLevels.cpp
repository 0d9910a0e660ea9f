#include "StockLevels.h"

#include <algorithm>
#include <cmath>

namespace vantorly {

bool IsAtOrBelowMinimum(const TOrmStock& stock) {
    return stock.Status == ssActive && std::isfinite(stock.LevelCurr) && std::isfinite(stock.LevelMin) &&
           stock.LevelMin > 0 && stock.LevelCurr <= stock.LevelMin;
}

std::optional<double> ReorderQuantity(const TOrmStock& stock) {
    if (!IsAtOrBelowMinimum(stock) || !std::isfinite(stock.LevelMax)) return std::nullopt;
    const double wanted =
        stock.LevelMax > 0 ? stock.LevelMax - stock.LevelCurr : stock.LevelMin - stock.LevelCurr + 1;
    if (!std::isfinite(wanted)) return std::nullopt;
    // Levels typed as decimals are not exact in binary: 4.4 - 1.4 comes out
    // a hair above 3, which must order 3, not 4. A difference within a
    // millionth of a millionth of itself above a whole number is that number.
    const double whole = std::ceil(wanted - std::abs(wanted) * 1e-12);
    return std::max(1.0, whole);
}

} // namespace vantorly
