/*
 * Declares listing, adding and deleting user log entries, with a compile-time table that describes
 * the three methods by name and parameter direction.
 */
#pragma once
// The UserLogsService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IUserLogsService : public IInvokable {
public:
    virtual bool ListUserLogs(std::int64_t aLimit, TOrmUserLogsObjArray& Data) = 0;
    // Data is marked Var, so the entry passed in may come back changed.
    virtual std::int64_t CreateEntry(TOrmUserLogs& Data) = 0;
    // Deletes by a list of IDs; a single entry is passed as an array of one.
    virtual bool DeleteUserLogs(const TIDDynArray& aIDArray) = 0;
};

namespace services {
template <> struct ContractTraits<IUserLogsService> {
    static constexpr std::string_view name = "UserLogsService";
    static constexpr std::string_view interfaceName = "IUserLogsService";
    static constexpr std::string_view guid = "{4624C148-CE40-467A-8230-A8A52BC648C2}";
    static constexpr auto methods =
        std::make_tuple(method<&IUserLogsService::ListUserLogs>("ListUserLogs", In("aLimit"), Out("Data")),
                        method<&IUserLogsService::CreateEntry>("CreateEntry", Var("Data")),
                        method<&IUserLogsService::DeleteUserLogs>("DeleteUserLogs", In("aIDArray")));
};
} // namespace services

} // namespace vantorly
