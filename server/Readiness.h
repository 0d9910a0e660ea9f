#pragma once
// What the service manager is told (systemd's notification protocol, through
// libsystemd): ready once the port is bound, stopping when a stop begins.
// Without a manager (no NOTIFY_SOCKET) each call does nothing.
#include <string>

namespace vantorly::server {

void notifyReady(const std::string& status);
void notifyStopping();

} // namespace vantorly::server
