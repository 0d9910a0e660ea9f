#include "Readiness.h"

#include <systemd/sd-daemon.h>

namespace vantorly::server {

void notifyReady(const std::string& status) {
    // NOTIFY_SOCKET stays set: the stop is told through it too.
    sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void notifyStopping() { sd_notify(0, "STOPPING=1"); }

} // namespace vantorly::server
