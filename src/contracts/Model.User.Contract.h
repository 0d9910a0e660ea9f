/*
 * Defines account maintenance, password change and lookup by name and password as an abstract
 * interface, along with its compile-time method table. Several calls take the user record as Var,
 * so the record passed in can be both read and changed.
 */
#pragma once
// The UserService contract, method for method in declaration order.
#include "Contract.h"
#include "Records.h"
#include "SharedArrays.h"

namespace vantorly {

class IUserService : public IInvokable {
public:
    virtual bool ListUsers(bool aActiveOnly, TOrmUserObjArray& Data) = 0;
    // Data is a non-const reference, so a const or temporary record does not compile here, and the
    // caller's copy may differ afterwards. UpdateUser behaves the same way.
    virtual std::int64_t CreateUser(TOrmUser& Data) = 0;
    virtual bool ReadUser(std::int64_t aID, TOrmUser& Data) = 0;
    virtual bool UpdateUser(TOrmUser& Data) = 0;
    virtual bool DeleteUser(std::int64_t aID) = 0;
    virtual bool ListTechs(TRawUtf8DynArray& Data) = 0;
    virtual bool ChangePassword(TID UserID, const std::string& NewPass) = 0;
    // UserName and UserPass are both strings, so swapped arguments compile without complaint.
    virtual bool GetUser(const std::string& UserName, const std::string& UserPass, TOrmUser& Data) = 0;
};

namespace services {
template <> struct ContractTraits<IUserService> {
    static constexpr std::string_view name = "UserService";
    static constexpr std::string_view interfaceName = "IUserService";
    static constexpr std::string_view guid = "{C905C4D8-25EC-4187-B461-54D390D52082}";
    // The direction is a choice, not a consequence of the C++ type: ListUsers and ReadUser both
    // fill a non-const reference, yet one is listed as Out and the other as Var.
    static constexpr auto methods = std::make_tuple(
        method<&IUserService::ListUsers>("ListUsers", In("aActiveOnly"), Out("Data")),
        method<&IUserService::CreateUser>("CreateUser", Var("Data")),
        method<&IUserService::ReadUser>("ReadUser", In("aID"), Var("Data")),
        method<&IUserService::UpdateUser>("UpdateUser", Var("Data")),
        method<&IUserService::DeleteUser>("DeleteUser", In("aID")),
        method<&IUserService::ListTechs>("ListTechs", Out("Data")),
        method<&IUserService::ChangePassword>("ChangePassword", In("UserID"), In("NewPass")),
        method<&IUserService::GetUser>("GetUser", In("UserName"), In("UserPass"), Var("Data")));
};
} // namespace services

} // namespace vantorly
