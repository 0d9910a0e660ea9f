/*
 * Gives client records a callable contract: an abstract interface and, beside it, a compile-time
 * table that names the service and lists the interface's methods with the direction of their
 * parameters. The table refers to the interface through member pointers, so renaming a method
 * without touching the table stops the build, while the quoted names have to be changed by hand.
 */
#pragma once
// The ClientService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IClientService : public IInvokable {
public:
    virtual bool ListClients(bool aActiveOnly, TOrmClientObjArray& Data) = 0;
    virtual std::int64_t CreateClient(const TOrmClient& Data) = 0;
    virtual bool ReadClient(std::int64_t aID, TOrmClient& Data) = 0;
    virtual bool UpdateClient(const TOrmClient& Data) = 0;
    // aID is a non-const reference and is listed as Var, so a caller must pass a variable and
    // expect that the call may change it.
    virtual bool DeleteClient(std::int64_t& aID) = 0;
    virtual bool FetchClientNames(TRawUtf8DynArray& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IClientService> {
    static constexpr std::string_view name = "ClientService";
    static constexpr std::string_view interfaceName = "IClientService";
    static constexpr std::string_view guid = "{0B0B83DD-419D-4B9F-8157-C31EB92D85DD}";
    static constexpr auto methods =
        std::make_tuple(method<&IClientService::ListClients>("ListClients", In("aActiveOnly"), Out("Data")),
                        method<&IClientService::CreateClient>("CreateClient", In("Data")),
                        method<&IClientService::ReadClient>("ReadClient", In("aID"), Out("Data")),
                        method<&IClientService::UpdateClient>("UpdateClient", In("Data")),
                        method<&IClientService::DeleteClient>("DeleteClient", Var("aID")),
                        method<&IClientService::FetchClientNames>("FetchClientNames", Out("Data")));
};
} // namespace services

} // namespace vantorly
