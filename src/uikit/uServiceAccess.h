#pragma once
// How views and editors reach the server: through the session's handles only,
// one blocking call at a time under the wait cursor.
#include "Session.h"
#include "uApplication.h"
#include "uMessages.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

class QWidget;

namespace vantorly {

// The handle, or an error for the default error handler when the session is
// not connected (a call on a missing handle must not crash the client).
template <class I> I& Need(const std::shared_ptr<I>& handle) {
    if (!handle)
        throw std::runtime_error(std::string("Not connected to the server (") +
                                 std::string(services::ContractTraits<I>::interfaceName) + ")");
    return *handle;
}

// The Usr argument of every call and the audit names of new and changed records.
inline std::string CurrentUserName(const services::Session& session) {
    return session.CurrentUser ? session.CurrentUser->UserName : std::string();
}

// Whether the server accepted: True, or for a create a new ID above 0.
inline bool Accepted(bool answer) { return answer; }
inline bool Accepted(std::int64_t newID) { return newID > 0; }

// Runs one service call with the wait cursor. When the server refuses, shows
// failMessage and returns false. An error of the call itself (server gone)
// goes on to the caller's error handler.
template <class Call> bool CallService(Call&& call, const QString& failMessage, QWidget* parent) {
    bool ok = false;
    {
        TWaitCursor wait;
        ok = Accepted(call());
    }
    if (!ok) ShowMessage(failMessage, parent);
    return ok;
}

} // namespace vantorly
