#pragma once
// A stock item's level against its limits: whether it is at or below its
// minimum, and how much of it to order. One rule for the server's low-stock
// list, the general stock view's "At or Below Minimum" and the reorder report.
#include "Model.Stock.h"

#include <optional>

namespace vantorly {

// An active item with a positive minimum and a level at or below it. A level
// or minimum that is NaN or infinite (possible in old data) is never low: it
// is not a number to compare, and it is never taken for 0.
bool IsAtOrBelowMinimum(const TOrmStock& stock);

// The quantity to order of an item at or below its minimum: up to its
// maximum (LevelMax - LevelCurr), or, with no maximum set (0 or below), one
// more than the minimum (LevelMin - LevelCurr + 1). Rounded up to a whole
// unit, since suppliers sell whole units (a level of 1.5 tubes against a
// minimum of 2 orders 2), and never below 1 (a maximum below the level still
// orders one). Nothing for an item that is not at or below its minimum, or
// whose maximum is NaN or infinite, or when the quantity is not a finite
// number.
std::optional<double> ReorderQuantity(const TOrmStock& stock);

} // namespace vantorly
