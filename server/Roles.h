#pragma once
// Who may call what. Administrator: everything. User: everything except
// creating, changing and deleting users and deleting login-log entries.
// Reader and any other role (a role typed by hand included): the reads, the
// own login-log entry and the own password. Changing another user's password
// needs an administrator whatever the role table says of the call.
#include <string_view>

namespace vantorly::server {

enum class Access {
    Read,          // lists, reads, fetches, counts, GetUser
    Write,         // every other change of the workshop's data
    UserAdmin,     // CreateUser, UpdateUser, DeleteUser, DeleteUserLogs
    LoginEntry,    // UserLogsService.CreateEntry: written at every login
    ChangePassword // the own password by anyone; another user's by an administrator
};

// The access a call needs; a method this table does not know counts as UserAdmin.
Access accessOf(std::string_view service, std::string_view method);

bool roleMay(std::string_view role, Access access);
bool isAdministrator(std::string_view role);

} // namespace vantorly::server
