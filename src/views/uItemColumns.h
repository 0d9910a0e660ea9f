#pragma once
// The item list's columns, the same for every owner of stock lines (jobs,
// sites): both views keep them in one layout file. Items are listed in the
// server's order and never compared. The hidden owner column keeps its job
// header for the sites too, as the shared layout file names it.
#include "uRecordList.h"

#include "Display.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantorly {

template <class R> std::vector<TColumnDef<R>> ItemColumns(std::int64_t R::*owner) {
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto call = [](std::string (R::*t)() const) { return [t](const R& r) { return (r.*t)(); }; };
    const TColumnValue<R> quantity = QuantityValue<R>(&R::Quantity);
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, {}, IdValue<R>(&R::ID)},
        {"Model No", 100, true, text(&R::ModelNo), {}},
        {"Description", 250, true, text(&R::Description), {}},
        {"Manufacturer", 100, true, text(&R::Manufact), {}},
        {"Serial No", 90, true, text(&R::SerialNo), {}},
        {"Quant", 60, true, [](const R& r) { return GeneralNumberText(r.Quantity); }, {}, quantity},
        {"Price", 100, true, call(&R::SalePriceText), {}, MoneyValue<R>(&R::SalePrice)},
        {"Line Total", 100, true, call(&R::LineTotalText), {}, MoneyValue<R>(&R::LineTotal)},
        {"Notes", 150, true, text(&R::Notes), {}},
        {"Created By", 80, true, text(&R::CreatedBy), {}},
        {"Created On", 120, true, call(&R::CreatedOnText), {}, ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), {}},
        {"Edited On", 120, true, call(&R::EditedOnText), {}, ServerStampValue<R>(&R::EditedOn)},
        {"Job ID", 70, false, DecimalOf<R>(owner), {}, IdValue<R>(owner)},
        {"Stock ID", 70, false, DecimalOf<R>(&R::StockID), {}, IdValue<R>(&R::StockID)},
    };
}

} // namespace vantorly
