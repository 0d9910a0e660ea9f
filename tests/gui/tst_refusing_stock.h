/*
 * Answers the stock interface with failure alone, so that a fake derived from it stays a complete
 * class and has to override only the calls its test looks at. The bool methods return false and
 * leave their out-parameters as the caller passed them; CreateStock returns 0. Nothing is stored
 * between calls, so they may come in any order.
 */
#pragma once
// A stock service that refuses every call: the fakes of the stock, editor and
// maintenance tests derive from it and answer only the calls they are about.
#include "Session.h"

namespace vantorly::fakes {

struct RefusingStockService : IStockService {
    using Ids = TIDDynArray;
    using Str = std::string;
    using Texts = TRawUtf8DynArray;
    // The array is not cleared, so a caller that skips the result goes on with the rows it already
    // had.
    bool ListStock(TStockStatusSet, TStockType, TOrmStockObjArray&) override { return false; }
    std::int64_t CreateStock(const TOrmStock&) override { return 0; }
    bool ReadStock(std::int64_t, TOrmStock&) override { return false; }
    bool UpdateStock(const TOrmStock&) override { return false; }
    bool DeleteStock(std::int64_t) override { return false; }
    // The count is not set to zero either: it means nothing until the result has been tested.
    bool CountBinUsage(const Str&, std::int64_t&) override { return false; }
    bool CountSupplierUsage(const Str&, std::int64_t&) override { return false; }
    bool FetchBins(Texts&) override { return false; }
    bool FetchCategories(Texts&) override { return false; }
    bool FetchSuppliers(Texts&) override { return false; }
    bool FetchManfacturers(Texts&) override { return false; }
    bool FetchModelNos(Texts&) override { return false; }
    bool FetchUnits(Texts&) override { return false; }
    bool UpdateBins(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateSuppliers(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateCategories(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateManfacturers(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateModelNos(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateUnits(const Ids&, const Str&, const Str&) override { return false; }
    bool UpdateNotes(const Ids&, const Str&, const Str&) override { return false; }
    bool FetchField(const Str&, Texts&) override { return false; }
    bool UpdateField(const Ids&, const Str&, const Str&, const Str&) override { return false; }
};

} // namespace vantorly::fakes
