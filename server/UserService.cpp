// Users, logins and the login log. The password digest the client sends is
// kept only as an argon2id hash in a table of its own; no answer ever carries
// it (UserPass always goes out empty).
#include "Passwords.h"
#include "ServiceHelpers.h"
#include "Services.h"

#include <set>

namespace vantorly::server {

namespace {

bool nameTaken(Connection& db, const std::string& name, TID exceptId) {
    Statement& st =
        db.prepare("SELECT 1 FROM \"User\" WHERE \"UserName\"=?1 COLLATE NOCASE AND \"ID\"<>?2 LIMIT 1");
    st.bindText(1, name);
    st.bind(2, std::int64_t(exceptId));
    bool taken = st.step();
    st.reset();
    return taken;
}

void storeHash(Connection& db, TID userId, const std::string& hash) {
    Statement& st = db.prepare("INSERT INTO \"UserPassword\"(\"UserID\",\"Hash\") VALUES(?1,?2) "
                               "ON CONFLICT(\"UserID\") DO UPDATE SET \"Hash\"=excluded.\"Hash\"");
    st.bind(1, std::int64_t(userId));
    st.bindText(2, hash);
    st.run();
}

} // namespace

bool UserServiceImpl::ListUsers(bool aActiveOnly, TOrmUserObjArray& Data) {
    listWhere(store_, "WHERE (?1=0 OR \"IsActive\"<>0) ORDER BY \"ID\"", aActiveOnly ? 1 : 0, Data);
    for (TOrmUser& u : Data)
        u.UserPass.clear();
    return true;
}

// A user name must be non-empty and unique regardless of letter case, since
// logins compare it that way.
std::int64_t UserServiceImpl::CreateUser(TOrmUser& Data) {
    if (Data.UserName.empty()) return 0;
    // Hashing is slow on purpose; it happens before the write lock is taken.
    std::string hash = Data.UserPass.empty() ? std::string() : hashPassword(Data.UserPass);
    TOrmUser rec = forInsert(Data);
    rec.UserPass.clear();
    TID id = store_.write([&](Connection& db) -> TID {
        if (nameTaken(db, rec.UserName, 0)) return 0;
        TID newId = insertRecord(db, rec);
        if (!hash.empty()) storeHash(db, newId, hash);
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
bool UserServiceImpl::UpdateUser(TOrmUser& Data) {
    Data.UserPass.clear();
    if (Data.ID <= 0 || Data.UserName.empty()) return false;
    TOrmUser rec = forUpdate(Data);
    std::optional<TOrmUser> stored;
    bool ok = store_.write([&](Connection& db) {
        if (nameTaken(db, rec.UserName, rec.ID) || !updateRecord(db, rec)) return false;
        stored = findById<TOrmUser>(db, rec.ID);
        return stored.has_value();
    });
    if (ok) {
        Data = std::move(*stored);
        Data.UserPass.clear();
    }
    return ok;
}

bool UserServiceImpl::DeleteUser(std::int64_t aID) {
    return store_.write([&](Connection& db) {
        if (!deleteRecord<TOrmUser>(db, aID)) return false;
        Statement& st = db.prepare("DELETE FROM \"UserPassword\" WHERE \"UserID\"=?1");
        st.bind(1, aID);
        st.run();
        return true;
    });
}

bool UserServiceImpl::ListTechs(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts("User", "UserName", " AND \"IsActive\"<>0"), Data);
}

bool UserServiceImpl::ChangePassword(TID UserID, const std::string& NewPass) {
    if (UserID <= 0 || NewPass.empty()) return false;
    std::string hash = hashPassword(NewPass);
    TTimeLog now = TimeLogNowUtc();
    return store_.write([&](Connection& db) {
        Statement& touch = db.prepare("UPDATE \"User\" SET \"EditedOn\"=?1 WHERE \"ID\"=?2");
        touch.bind(1, now.value);
        touch.bind(2, std::int64_t(UserID));
        touch.run();
        if (db.changes() == 0) return false;
        storeHash(db, UserID, hash);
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
    auto found = store_.read([&](Connection& db) -> std::optional<Found> {
        Statement& st =
            db.prepare(Sql<TOrmUser>::select() +
                       "WHERE \"UserName\"=?1 COLLATE NOCASE AND \"IsActive\"<>0 ORDER BY \"ID\" LIMIT 1");
        st.bindText(1, UserName);
        if (!st.step()) return std::nullopt;
        Found f;
        readRow(st, f.user);
        st.reset();
        Statement& h = db.prepare("SELECT \"Hash\" FROM \"UserPassword\" WHERE \"UserID\"=?1");
        h.bind(1, std::int64_t(f.user.ID));
        if (h.step()) f.hash.assign(h.text(0));
        h.reset();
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
    return listWhere(store_, "ORDER BY \"ID\" DESC LIMIT ?1", aLimit > 0 ? aLimit : -1, Data);
}

std::int64_t UserLogsServiceImpl::CreateEntry(TOrmUserLogs& Data) {
    TOrmUserLogs rec = forInsert(Data);
    TID id = store_.write([&](Connection& db) { return insertRecord(db, rec); });
    if (id > 0) {
        rec.ID = id;
        Data = rec;
    }
    return id;
}

bool UserLogsServiceImpl::DeleteUserLogs(const TIDDynArray& aIDArray) {
    if (aIDArray.empty()) return false;
    std::set<TID> unique(aIDArray.begin(), aIDArray.end());
    std::string list = idListJson(TIDDynArray(unique.begin(), unique.end()));
    return store_.write([&](Connection& db) {
        Statement& st =
            db.prepare("DELETE FROM \"UserLogs\" WHERE \"ID\" IN (SELECT value FROM json_each(?1))");
        st.bindText(1, list);
        st.run();
        return std::size_t(db.changes()) == unique.size();
    });
}

} // namespace vantorly::server
