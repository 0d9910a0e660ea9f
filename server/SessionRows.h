#pragma once
// The rows of the two tables behind the sessions and the login brake
// (Sessions.h), as the storage engines keep them so that every server
// process on one database shares them. Times are milliseconds since the
// Unix epoch, by the clock of the process that wrote them.
#include "Records.h"

#include <cstdint>
#include <string>

namespace vantorly::server {

// One session: the SHA-256 of its token (never the token), who it stands
// for as the user table held it at login (or at the user's last change),
// and its times. Read back with the user's record as it stands now.
struct StoredSession {
    std::string tokenHash; // 32 bytes
    TID userId = 0;
    std::string userName, name, surname, role;
    std::int64_t created = 0;
    std::int64_t lastUsed = 0;
    std::int64_t idleSeconds = 0;
    std::int64_t confirmed = 0; // the last confirmation of the password, 0 for none
    // Why it ended while the row is kept (the user was deactivated or
    // deleted), 0 while it is live.
    int ended = 0;
    // The row may go from then on: the idle end, or for an ended session
    // the end of the time its reason is told.
    std::int64_t expires = 0;

    // The user's record now (filled by the read): absent, or its state.
    bool userExists = false;
    bool userActive = false;
    std::string currentUserName, currentName, currentSurname, currentRole;
};

// The login brake's state of one user name (LoginThrottle), under a hash of
// the folded name.
struct BrakeRow {
    std::string nameKey;
    int run = 0;
    int underWay = 0;
    std::int64_t lastAttempt = 0;
    std::int64_t lastFailure = 0;
    std::int64_t notBefore = 0;
};

} // namespace vantorly::server
