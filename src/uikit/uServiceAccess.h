#pragma once
// How views and editors reach the server: through the session's handles only.
#include "Session.h"

#include <memory>
#include <stdexcept>
#include <string>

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

} // namespace vantorly
