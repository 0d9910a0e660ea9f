#pragma once
#include "Model.Stock.h"

#include <string>

namespace vantorly::bench {
// n stock records with field lengths like a workshop's (about 430 bytes each
// on the wire), and the ListStock answer holding them.
TOrmStockObjArray makeStock(std::size_t n);
std::string listStockAnswer(const TOrmStockObjArray& stock);
} // namespace vantorly::bench
