/*
 * Brings together the record calls for stock, usage counts, lists of values for single fields, and
 * bulk changes of one field over many rows. The bulk calls come in two forms: one method per fixed
 * field, and FetchField with UpdateField, where the field is named by a string. The traits table
 * repeats the interface entry by entry, so a new field method needs a declaration, a table entry
 * and an override in the implementing classes.
 */
#pragma once
// The StockService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IStockService : public IInvokable {
public:
    // Filters on two things at once: a set that can hold several statuses, and exactly one stock
    // type. Rows of two types therefore take two calls.
    virtual bool ListStock(TStockStatusSet StatusSet, TStockType aStockType, TOrmStockObjArray& Data) = 0;
    virtual std::int64_t CreateStock(const TOrmStock& Data) = 0;
    virtual bool ReadStock(std::int64_t aID, TOrmStock& Data) = 0;
    virtual bool UpdateStock(const TOrmStock& Data) = 0;
    virtual bool DeleteStock(std::int64_t aID) = 0;
    // The count comes back through Count and the bool is separate, so test the result before
    // relying on the number. CountSupplierUsage has the same shape.
    virtual bool CountBinUsage(const std::string& Bin, std::int64_t& Count) = 0;
    virtual bool CountSupplierUsage(const std::string& Supplier, std::int64_t& Count) = 0;
    // The six Fetch calls from here to FetchUnits share one signature and differ just in name, so
    // a call to the wrong one still compiles.
    virtual bool FetchBins(TRawUtf8DynArray& Data) = 0;
    virtual bool FetchCategories(TRawUtf8DynArray& Data) = 0;
    virtual bool FetchSuppliers(TRawUtf8DynArray& Data) = 0;
    virtual bool FetchManfacturers(TRawUtf8DynArray& Data) = 0;
    virtual bool FetchModelNos(TRawUtf8DynArray& Data) = 0;
    virtual bool FetchUnits(TRawUtf8DynArray& Data) = 0;
    // One Val serves the whole IDArray: giving rows 1 and 2 different bins takes two calls. The
    // same holds for the bulk updates below. Val and Usr are both strings, so swapping them is not
    // caught by the compiler.
    virtual bool UpdateBins(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) = 0;
    virtual bool UpdateSuppliers(const TIDDynArray& IDArray, const std::string& Val,
                                 const std::string& Usr) = 0;
    virtual bool UpdateCategories(const TIDDynArray& IDArray, const std::string& Val,
                                  const std::string& Usr) = 0;
    virtual bool UpdateManfacturers(const TIDDynArray& IDArray, const std::string& Val,
                                    const std::string& Usr) = 0;
    virtual bool UpdateModelNos(const TIDDynArray& IDArray, const std::string& Val,
                                const std::string& Usr) = 0;
    virtual bool UpdateUnits(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) = 0;
    virtual bool UpdateNotes(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) = 0;
    // Field is text, so a misspelt field name passes the compiler, whereas a misspelt FetchBins
    // would not.
    virtual bool FetchField(const std::string& Field, TRawUtf8DynArray& Data) = 0;
    // Field, Val and Usr are three strings in a row; the order matters, and the compiler accepts
    // them in any order.
    virtual bool UpdateField(const TIDDynArray& IDArray, const std::string& Field, const std::string& Val,
                             const std::string& Usr) = 0;
};

namespace services {
template <> struct ContractTraits<IStockService> {
    static constexpr std::string_view name = "StockService";
    static constexpr std::string_view interfaceName = "IStockService";
    static constexpr std::string_view guid = "{96DB22CB-4A33-4036-8176-C8063D32BAC1}";
    // The counts are listed as Out and not Var, which marks Count as a result and not as a
    // starting value. The order of In entries must follow the declaration, most of all in
    // UpdateField, where three neighbours share a type.
    static constexpr auto methods = std::make_tuple(
        method<&IStockService::ListStock>("ListStock", In("StatusSet"), In("aStockType"), Out("Data")),
        method<&IStockService::CreateStock>("CreateStock", In("Data")),
        method<&IStockService::ReadStock>("ReadStock", In("aID"), Out("Data")),
        method<&IStockService::UpdateStock>("UpdateStock", In("Data")),
        method<&IStockService::DeleteStock>("DeleteStock", In("aID")),
        method<&IStockService::CountBinUsage>("CountBinUsage", In("Bin"), Out("Count")),
        method<&IStockService::CountSupplierUsage>("CountSupplierUsage", In("Supplier"), Out("Count")),
        method<&IStockService::FetchBins>("FetchBins", Out("Data")),
        method<&IStockService::FetchCategories>("FetchCategories", Out("Data")),
        method<&IStockService::FetchSuppliers>("FetchSuppliers", Out("Data")),
        method<&IStockService::FetchManfacturers>("FetchManfacturers", Out("Data")),
        method<&IStockService::FetchModelNos>("FetchModelNos", Out("Data")),
        method<&IStockService::FetchUnits>("FetchUnits", Out("Data")),
        method<&IStockService::UpdateBins>("UpdateBins", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateSuppliers>("UpdateSuppliers", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateCategories>("UpdateCategories", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateManfacturers>("UpdateManfacturers", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateModelNos>("UpdateModelNos", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateUnits>("UpdateUnits", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::UpdateNotes>("UpdateNotes", In("IDArray"), In("Val"), In("Usr")),
        method<&IStockService::FetchField>("FetchField", In("Field"), Out("Data")),
        method<&IStockService::UpdateField>("UpdateField", In("IDArray"), In("Field"), In("Val"), In("Usr")));
};
} // namespace services

} // namespace vantorly
