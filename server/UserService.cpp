// Users, logins and the login log. The password digest the client sends is
// kept only as an argon2id hash in a table of its own; no answer ever carries
// it (UserPass always goes out empty).
#include "Passwords.h"
#include "Roles.h"
#include "ServiceHelpers.h"
#include "Services.h"

#include <set>

namespace vantorly::server {

namespace {

constexpr const char* LastAdministrator = "There must be at least one active administrator";

// The digest of the empty password: no password at all, refused wherever a
// password is set. Compared without regard to case, as hex digits are.
bool isEmptyPasswordDigest(std::string_view digest) {
    constexpr std::string_view empty = "d41d8cd98f00b204e9800998ecf8427e";
    if (digest.size() != empty.size()) return false;
    for (std::size_t i = 0; i < empty.size(); ++i) {
        char c = digest[i];
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (c != empty[i]) return false;
    }
    return true;
}

bool activeAdministrator(const TOrmUser& u) { return u.IsActive && isAdministrator(u.Role); }

} // namespace

bool UserServiceImpl::ListUsers(bool aActiveOnly, TOrmUserObjArray& Data) {
    listActive(store_, aActiveOnly, Data);
    for (TOrmUser& u : Data)
        u.UserPass.clear();
    return true;
}

// A user name must be non-empty and unique regardless of letter case, since
// logins compare it that way.
std::int64_t UserServiceImpl::CreateUser(TOrmUser& Data) {
    if (Data.UserName.empty() || isEmptyPasswordDigest(Data.UserPass)) return 0;
    // Hashing is slow on purpose; it happens before the write lock is taken.
    std::string hash = Data.UserPass.empty() ? std::string() : hashPassword(Data.UserPass);
    TOrmUser rec = forInsert(Data);
    rec.UserPass.clear();
    TID id = store_.write([&](Tx& tx) -> TID {
        if (tx.userNameTaken(rec.UserName, 0)) return 0;
        TID newId = tx.insert(rec);
        if (!hash.empty()) tx.setPasswordHash(newId, hash);
        return newId;
    });
    Data.UserPass.clear();
    if (id > 0) {
        rec.ID = id;
        Data = rec;
    }
    return id;
}

bool UserServiceImpl::ReadUser(std::int64_t aID, TOrmUser& Data) {
    bool found = readRecordInto(store_, aID, Data);
    Data.UserPass.clear();
    return found;
}

// Never touches the password (the client sends the record with UserPass empty).
// The last active administrator keeps the role and stays active.
bool UserServiceImpl::UpdateUser(TOrmUser& Data) {
    Data.UserPass.clear();
    if (Data.ID <= 0 || Data.UserName.empty()) return false;
    std::optional<TOrmUser> stored;
    bool lastAdministrator = false;
    bool ok = store_.write([&](Tx& tx) {
        if (tx.userNameTaken(Data.UserName, Data.ID)) return false;
        const std::optional<TOrmUser> before = tx.read<TOrmUser>(Data.ID);
        if (!before || !madeFromStored(Data, *before)) return false;
        const TOrmUser rec = forUpdate(Data, *before);
        if (activeAdministrator(*before) && !activeAdministrator(rec) && !tx.otherActiveAdministrator(rec.ID)) {
            lastAdministrator = true;
            return false;
        }
        if (!tx.update(rec)) return false;
        stored = tx.read<TOrmUser>(rec.ID);
        return stored.has_value();
    });
    if (lastAdministrator) throw RuleRefused(LastAdministrator);
    if (ok) {
        Data = std::move(*stored);
        Data.UserPass.clear();
    }
    return ok;
}

bool UserServiceImpl::DeleteUser(std::int64_t aID) {
    bool lastAdministrator = false;
    const bool ok = store_.write([&](Tx& tx) {
        const std::optional<TOrmUser> before = tx.read<TOrmUser>(aID);
        if (!before) return false;
        if (activeAdministrator(*before) && !tx.otherActiveAdministrator(aID)) {
            lastAdministrator = true;
            return false;
        }
        if (!tx.remove<TOrmUser>(aID)) return false;
        tx.removePasswordHash(aID);
        return true;
    });
    if (lastAdministrator) throw RuleRefused(LastAdministrator);
    return ok;
}

bool UserServiceImpl::ListTechs(TRawUtf8DynArray& Data) {
    return pickList<TOrmUser>(store_, "UserName", true, Data);
}

bool UserServiceImpl::ChangePassword(TID UserID, const std::string& NewPass) {
    if (UserID <= 0 || NewPass.empty() || isEmptyPasswordDigest(NewPass)) return false;
    std::string hash = hashPassword(NewPass);
    return store_.write([&](Tx& tx) {
        const std::optional<TOrmUser> user = tx.read<TOrmUser>(UserID);
        if (!user || !tx.touch<TOrmUser>(UserID, changeStamp(user->EditedOn))) return false;
        tx.setPasswordHash(UserID, hash);
        return true;
    });
}

// Active users only; the name without regard to (ASCII) letter case; the
// digest verified against the stored hash in constant time. An unknown name
// costs the same time as a wrong password.
bool UserServiceImpl::GetUser(const std::string& UserName, const std::string& UserPass, TOrmUser& Data) {
    Data.UserPass.clear();
    struct Found {
        TOrmUser user;
        std::string hash;
    };
    auto found = store_.read([&](Tx& tx) -> std::optional<Found> {
        auto user = tx.activeUserByName(UserName);
        if (!user) return std::nullopt;
        Found f{std::move(*user), tx.passwordHash(user->ID).value_or(std::string())};
        return f;
    });
    if (!found || UserName.empty()) {
        verifyNothing(UserPass);
        return false;
    }
    if (!verifyPassword(found->hash, UserPass)) return false;
    Data = std::move(found->user);
    Data.UserPass.clear();
    return true;
}

// ---- login log -------------------------------------------------------------

// The newest entries first; a limit of 0 or below means all of them.
bool UserLogsServiceImpl::ListUserLogs(std::int64_t aLimit, TOrmUserLogsObjArray& Data) {
    store_.read([&](Tx& tx) {
        tx.listNewest(aLimit, Data);
        return true;
    });
    return true;
}

std::int64_t UserLogsServiceImpl::CreateEntry(TOrmUserLogs& Data) {
    TOrmUserLogs rec = forInsert(Data);
    TID id = store_.write([&](Tx& tx) { return tx.insert(rec); });
    if (id > 0) {
        rec.ID = id;
        Data = rec;
    }
    return id;
}

bool UserLogsServiceImpl::DeleteUserLogs(const TIDDynArray& aIDArray) {
    if (aIDArray.empty()) return false;
    std::set<TID> unique(aIDArray.begin(), aIDArray.end());
    const TIDDynArray list(unique.begin(), unique.end());
    return store_.write([&](Tx& tx) { return tx.removeMany<TOrmUserLogs>(list) == list.size(); });
}

} // namespace vantorly::server
