#pragma once
// The StockLedgerService contract: the moves of a stock item's level and the
// items at or below their minimum.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IStockLedgerService : public IInvokable {
public:
    // The item's moves, newest first (none for an item that does not exist).
    virtual bool ListStockMoves(std::int64_t StockID, TOrmStockMoveObjArray& Data) = 0;
    // Active items with a positive minimum and a finite level at or below it, by ID.
    virtual bool ListLowStock(TOrmStockObjArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IStockLedgerService> {
    static constexpr std::string_view name = "StockLedgerService";
    static constexpr std::string_view interfaceName = "IStockLedgerService";
    static constexpr std::string_view guid = "{7D0E5B3A-2C61-4F8E-9A47-1B6C3E9D5F20}";
    static constexpr auto methods = std::make_tuple(
        method<&IStockLedgerService::ListStockMoves>("ListStockMoves", In("StockID"), Out("Data")),
        method<&IStockLedgerService::ListLowStock>("ListLowStock", Out("Data")));
};
} // namespace services

} // namespace vantorly
