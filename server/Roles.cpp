/*
 * Sorts calls into access classes and decides which roles may make them. accessOf() turns a
 * service and method name into an Access by searching two constant tables and then testing two
 * single calls; roleMay() turns that Access and a role into yes or no. Neither keeps or changes
 * any state, so calls on several threads need no lock. Names and roles are compared byte for byte,
 * so a different letter case counts as a different name.
 */
#include "Roles.h"

#include <array>
#include <utility>

namespace vantorly::server {

namespace {

using Call = std::pair<std::string_view, std::string_view>;

// Every call that only reads. Anything not listed here is closed to readers,
// so a method added to a contract stays closed to them until it is listed.
constexpr std::array Reads = {
    Call{"StockService", "ListStock"},
    Call{"StockService", "ReadStock"},
    Call{"StockService", "CountBinUsage"},
    Call{"StockService", "CountSupplierUsage"},
    Call{"StockService", "FetchBins"},
    Call{"StockService", "FetchCategories"},
    Call{"StockService", "FetchSuppliers"},
    Call{"StockService", "FetchManfacturers"},
    Call{"StockService", "FetchModelNos"},
    Call{"StockService", "FetchUnits"},
    Call{"StockService", "FetchField"},
    Call{"BinService", "ListBins"},
    Call{"BinService", "ReadBin"},
    Call{"BinService", "FetchBinNames"},
    Call{"SupplierService", "ListSuppliers"},
    Call{"SupplierService", "ReadSupplier"},
    Call{"SupplierService", "FetchSupplierNames"},
    Call{"JobService", "ListJobsByStatus"},
    Call{"JobService", "ListJobs"},
    Call{"JobService", "ListJobsJSON"},
    Call{"JobService", "ReadJob"},
    Call{"JobService", "ListFaults"},
    Call{"JobDocService", "ListDocs"},
    Call{"JobDocService", "GetDoc"},
    Call{"JobDocService", "FetchDocTypes"},
    Call{"JobItemService", "ListJobItems"},
    Call{"JobItemService", "ReadJobItem"},
    Call{"StockDocService", "ListDocs"},
    Call{"StockDocService", "GetDoc"},
    Call{"StockDocService", "FetchDocTypes"},
    Call{"UserLogsService", "ListUserLogs"},
    Call{"ClientService", "ListClients"},
    Call{"ClientService", "ReadClient"},
    Call{"ClientService", "FetchClientNames"},
    Call{"SiteService", "ListSites"},
    Call{"SiteService", "ReadSite"},
    Call{"SiteService", "FetchSiteNames"},
    Call{"SiteDocService", "ListDocs"},
    Call{"SiteDocService", "GetDoc"},
    Call{"SiteDocService", "FetchDocTypes"},
    Call{"SiteItemService", "ListSiteItems"},
    Call{"SiteItemService", "ReadSiteItem"},
    Call{"UserService", "ListUsers"},
    Call{"UserService", "ReadUser"},
    Call{"UserService", "ListTechs"},
    Call{"UserService", "GetUser"},
    Call{"StockLedgerService", "ListStockMoves"},
    Call{"StockLedgerService", "ListLowStock"},
};

// The services and methods of every contract that are not reads or user
// administration. User administration (CreateUser, UpdateUser, DeleteUser,
// DeleteUserLogs) has no table: whatever no table lists, an unknown method
// included, is treated as user administration.
constexpr std::array Writes = {
    Call{"StockService", "CreateStock"},
    Call{"StockService", "UpdateStock"},
    Call{"StockService", "DeleteStock"},
    Call{"StockService", "UpdateBins"},
    Call{"StockService", "UpdateSuppliers"},
    Call{"StockService", "UpdateCategories"},
    Call{"StockService", "UpdateManfacturers"},
    Call{"StockService", "UpdateModelNos"},
    Call{"StockService", "UpdateUnits"},
    Call{"StockService", "UpdateNotes"},
    Call{"StockService", "UpdateField"},
    Call{"BinService", "CreateBin"},
    Call{"BinService", "UpdateBin"},
    Call{"BinService", "DeleteBin"},
    Call{"SupplierService", "CreateSupplier"},
    Call{"SupplierService", "UpdateSupplier"},
    Call{"SupplierService", "DeleteSupplier"},
    Call{"JobService", "CreateJob"},
    Call{"JobService", "UpdateJob"},
    Call{"JobService", "DeleteJob"},
    Call{"JobService", "StartJob"},
    Call{"JobService", "FinishJob"},
    Call{"JobService", "InvoiceJob"},
    Call{"JobService", "FinaliseJob"},
    Call{"JobDocService", "SaveDoc"},
    Call{"JobDocService", "DeleteDoc"},
    Call{"JobItemService", "CreateJobItem"},
    Call{"JobItemService", "UpdateJobItem"},
    Call{"JobItemService", "DeleteJobItem"},
    Call{"JobItemService", "ReturnJobItem"},
    Call{"StockDocService", "SaveDoc"},
    Call{"StockDocService", "DeleteDoc"},
    Call{"ClientService", "CreateClient"},
    Call{"ClientService", "UpdateClient"},
    Call{"ClientService", "DeleteClient"},
    Call{"SiteService", "CreateSite"},
    Call{"SiteService", "UpdateSite"},
    Call{"SiteService", "DeleteSite"},
    Call{"SiteDocService", "SaveDoc"},
    Call{"SiteDocService", "DeleteDoc"},
    Call{"SiteItemService", "CreateSiteItem"},
    Call{"SiteItemService", "ReturnSiteItem"},
};

// N is deduced from the argument, so one search serves both tables although their lengths differ.
template <std::size_t N>
bool listed(const std::array<Call, N>& calls, std::string_view s, std::string_view m) {
    // Both halves must match because method names repeat across services: ListDocs belongs to
    // JobDocService, StockDocService and SiteDocService.
    for (const Call& c : calls)
        if (c.first == s && c.second == m) return true;
    return false;
}

} // namespace

// The tests run in order and the first match decides.
Access accessOf(std::string_view service, std::string_view method) {
    // Reads is searched first, so a pair entered in both tables would count as a read and be open
    // to every role.
    if (listed(Reads, service, method)) return Access::Read;
    if (listed(Writes, service, method)) return Access::Write;
    // These two calls have classes of their own: as Write they would be closed to readers, who
    // also log in and change their password.
    if (service == "UserLogsService" && method == "CreateEntry") return Access::LoginEntry;
    if (service == "UserService" && method == "ChangePassword") return Access::ChangePassword;
    // UserLogsService.DeleteUserLogs passes every test above and ends here, and so does a misspelt
    // name such as StockService.listStock.
    return Access::UserAdmin;
}

// The match is exact: "administrator" in lower case is not an administrator.
bool isAdministrator(std::string_view role) { return role == "Administrator"; }

// Answers for the class of call alone. It sees neither the user ID nor the call's arguments, so a
// rule that depends on whose data is touched has to be enforced elsewhere.
bool roleMay(std::string_view role, Access access) {
    switch (access) {
    // The role is not looked at for these three classes, so even an empty or unknown role passes.
    case Access::Read:
    case Access::LoginEntry:
    case Access::ChangePassword: // the user ID is checked by the caller
        return true;
    case Access::Write:
        // A role must be named here to write: "Reader", an empty role and "user" in lower case all
        // give false.
        return role == "Administrator" || role == "User";
    case Access::UserAdmin:
        return role == "Administrator";
    }
    // Reached only with a value that no case names; such a call is refused. With no default label,
    // a compiler that warns about unhandled enumerators can point out a new Access missing here.
    return false;
}

} // namespace vantorly::server
