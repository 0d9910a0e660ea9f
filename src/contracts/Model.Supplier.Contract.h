/*
 * Declares the supplier operations as an abstract interface and mirrors them in a compile-time
 * table of names and parameter directions. Two of the calls identify their target in other ways
 * than by a bare ID.
 */
#pragma once
// The SupplierService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class ISupplierService : public IInvokable {
public:
    virtual bool ListSuppliers(bool aActiveOnly, TOrmSupplierObjArray& Data) = 0;
    virtual std::int64_t CreateSupplier(const TOrmSupplier& Data) = 0;
    virtual bool ReadSupplier(std::int64_t aID, TOrmSupplier& Data) = 0;
    // OldName carries the earlier name beside the record, because Data has room for just the new
    // state. In a change from "A" to "B", OldName is "A" and Data holds "B".
    virtual bool UpdateSupplier(const std::string& OldName, const TOrmSupplier& Data) = 0;
    // Takes the record and not an ID, so a caller that knows just the ID has to read the supplier
    // first.
    virtual bool DeleteSupplier(const TOrmSupplier& Data) = 0;
    virtual bool FetchSupplierNames(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<ISupplierService> {
    static constexpr std::string_view name = "SupplierService";
    static constexpr std::string_view interfaceName = "ISupplierService";
    static constexpr std::string_view guid = "{1516E23B-0EBA-4B7A-BDBD-6A7EF7858E33}";
    static constexpr auto methods = std::make_tuple(
        method<&ISupplierService::ListSuppliers>("ListSuppliers", In("aActiveOnly"), Out("Data")),
        method<&ISupplierService::CreateSupplier>("CreateSupplier", In("Data")),
        method<&ISupplierService::ReadSupplier>("ReadSupplier", In("aID"), Out("Data")),
        method<&ISupplierService::UpdateSupplier>("UpdateSupplier", In("OldName"), In("Data")),
        method<&ISupplierService::DeleteSupplier>("DeleteSupplier", In("Data")),
        method<&ISupplierService::FetchSupplierNames>("FetchSupplierNames", Out("Data")));
};
} // namespace services

} // namespace vantorly
