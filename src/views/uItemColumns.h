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
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, {}},
        {"Model No", 100, true, text(&R::ModelNo), {}},
        {"Description", 250, true, text(&R::Description), {}},
        {"Manufacturer", 100, true, text(&R::Manufact), {}},
        {"Serial No", 90, true, text(&R::SerialNo), {}},
        {"Quant", 60, true, [](const R& r) { return GeneralNumberText(r.Quantity); }, {}},
        {"Price", 100, true, [](const R& r) { return r.SalePriceText(); }, {}},
        {"Line Total", 100, true, [](const R& r) { return r.LineTotalText(); }, {}},
        {"Notes", 150, true, text(&R::Notes), {}},
        {"Created By", 80, true, text(&R::CreatedBy), {}},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); }, {}},
        {"Edited By", 80, true, text(&R::EditedBy), {}},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); }, {}},
        {"Job ID", 70, false, DecimalOf<R>(owner), {}},
        {"Stock ID", 70, false, DecimalOf<R>(&R::StockID), {}},
    };
}

} // namespace vantorly
