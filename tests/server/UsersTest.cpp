// Logins and user records: the digest is kept only as argon2id, compared in
// constant time, never sent back; names compared without regard to case;
// inactive users cannot log in; updates never touch the password.
#include "ServerFixture.h"

#include "Json.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;

// Checks user accounts from both sides: calls go through api as a client would make them, and the
// stored hash is read from the database through db. addUser and login carry checks of their own,
// so each test that uses them also proves that no digest comes back in a record. The tests build
// on these helpers to cover login rules, updates, unique names, deletes and the stored form of a
// password. They are parameterized, and the last line of the file sets up their runs.
class UsersTest : public ServerTest {
protected:
    // CreateUser changes the record it is given: it fills in the new ID and clears the digest. The
    // ID must therefore agree with the returned one.
    TID addUser(const std::string& name, const std::string& password, bool active = true,
                const std::string& role = "User") {
        TOrmUser u;
        u.UserName = name;
        u.Name = "Name of " + name;
        u.Surname = "Surname";
        u.Role = role;
        u.UserPass = digestOf(password);
        u.IsActive = active;
        TID id = api->user.CreateUser(u);
        EXPECT_EQ(u.UserPass, "") << "the var record comes back without the digest";
        EXPECT_EQ(u.ID, id);
        return id;
    }
    // Copies the record to out even when the login is refused, so a caller can check that a
    // refusal filled nothing.
    bool login(const std::string& name, const std::string& password, TOrmUser* out = nullptr) {
        TOrmUser data;
        bool ok = api->user.GetUser(name, digestOf(password), data);
        // Checked for refused logins as well as accepted ones.
        EXPECT_EQ(data.UserPass, "");
        if (out) *out = data;
        return ok;
    }
    // Goes around the service on purpose, since no service call returns the hash. The result is
    // empty when the user has no password row, as after a delete.
    std::string storedHash(TID id) {
        return db->queryText("SELECT \"Hash\" FROM \"UserPassword\" WHERE \"UserID\"=" + std::to_string(id));
    }
};

TEST_P(UsersTest, LoginRules) {
    TID ada = addUser("Ada", "correct horse", true, "Administrator");
    addUser("old", "pw", false);
    struct C {
        const char* what;
        std::string name, password;
        bool ok;
    };
    for (const C& c :
         {C{"exact", "Ada", "correct horse", true}, C{"name in other case", "aDA", "correct horse", true},
          C{"wrong password", "Ada", "correct hors", false},
          C{"password case matters", "Ada", "Correct horse", false},
          C{"unknown user", "Bob", "correct horse", false}, C{"inactive user", "old", "pw", false},
          C{"empty name", "", "correct horse", false}}) {
        SCOPED_TRACE(c.what);
        TOrmUser u;
        EXPECT_EQ(login(c.name, c.password, &u), c.ok);
        if (c.ok) {
            EXPECT_EQ(u.ID, ada);
            EXPECT_EQ(u.UserName, "Ada") << "the stored name, not the typed one";
            EXPECT_EQ(u.Name, "Name of Ada");
            EXPECT_EQ(u.Role, "Administrator");
        } else {
            EXPECT_EQ(u.ID, 0) << "a refused login fills nothing";
        }
    }
    // The hash itself is not a password: a client sending the stored hash
    // gets nowhere (it is not even a digest).
    TOrmUser u;
    EXPECT_THROW(api->user.GetUser("Ada", storedHash(ada), u), services::CallError);
    EXPECT_EQ(storedHash(ada).rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(storedHash(ada).find(digestOf("correct horse")), std::string::npos);
}

TEST_P(UsersTest, PasswordNeverLeavesAndUpdatesKeepIt) {
    TID id = addUser("thandi", "pw1");
    TOrmUserObjArray all;
    EXPECT_TRUE(api->user.ListUsers(false, all));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].UserPass, "");
    TOrmUser u;
    // Filled beforehand, so the check below proves that ReadUser clears the field and does not
    // merely leave it alone.
    u.UserPass = "something";
    EXPECT_TRUE(api->user.ReadUser(id, u));
    EXPECT_EQ(u.UserPass, "");

    u.Surname = "Mokoena";
    // The new digest is ignored without an error: UpdateUser still returns true and saves the
    // surname, and the two logins below show that pw1 stays in force.
    u.UserPass = digestOf("attempt to change");
    EXPECT_TRUE(api->user.UpdateUser(u));
    EXPECT_EQ(u.UserPass, "");
    EXPECT_EQ(u.Surname, "Mokoena");
    EXPECT_TRUE(login("thandi", "pw1")) << "UpdateUser never changes the password";
    EXPECT_FALSE(login("thandi", "attempt to change"));

    EXPECT_TRUE(api->user.ChangePassword(id, digestOf("pw2")));
    EXPECT_FALSE(login("thandi", "pw1"));
    EXPECT_TRUE(login("thandi", "pw2"));
    // Only one user exists, so id + 10 belongs to nobody. The login with pw2 afterwards shows that
    // neither refused call changed anything.
    EXPECT_FALSE(api->user.ChangePassword(id + 10, digestOf("pw3")));
    EXPECT_FALSE(api->user.ChangePassword(id, ""));
    EXPECT_TRUE(login("thandi", "pw2"));
}

TEST_P(UsersTest, NamesUniqueWithoutRegardToCase) {
    TID a = addUser("pieter", "pw");
    TOrmUser dup;
    dup.UserName = "PIETER";
    // CreateUser reports a refusal as ID 0, not as an exception.
    EXPECT_EQ(api->user.CreateUser(dup), 0);
    dup.UserName = "";
    EXPECT_EQ(api->user.CreateUser(dup), 0);
    TID b = addUser("lerato", "pw");
    TOrmUser u;
    ASSERT_TRUE(api->user.ReadUser(b, u));
    // Differs from the first user's name only in case, which must count as taken on a rename just
    // as on a create.
    u.UserName = "Pieter";
    EXPECT_FALSE(api->user.UpdateUser(u)) << "renaming onto another user's name";
    u.UserName = "Lerato";
    EXPECT_TRUE(api->user.UpdateUser(u)) << "a user may change the case of its own name";
    EXPECT_GT(a, 0);
}

TEST_P(UsersTest, TechniciansAndDeletes) {
    TID z = addUser("zane", "pw");
    addUser("adam", "pw");
    addUser("gone", "pw", false);
    TRawUtf8DynArray techs;
    EXPECT_TRUE(api->user.ListTechs(techs));
    // Names come sorted, though zane was added before adam, and the inactive user is left out.
    EXPECT_EQ(techs, (TRawUtf8DynArray{"adam", "zane"}));
    TOrmUserObjArray active;
    api->user.ListUsers(true, active);
    EXPECT_EQ(active.size(), 2u);

    EXPECT_TRUE(api->user.DeleteUser(z));
    // The row is already gone, so a second delete reports false.
    EXPECT_FALSE(api->user.DeleteUser(z));
    // With false the inactive users are listed too: of zane, adam and gone, the last two remain.
    api->user.ListUsers(false, active);
    EXPECT_EQ(active.size(), 2u) << "that one user only";
    EXPECT_FALSE(login("zane", "pw"));
    // Deleting the user must take its password row along.
    EXPECT_EQ(storedHash(z), "");

    TOrmClient c;
    TID c1 = api->client.CreateClient(c);
    TID c2 = api->client.CreateClient(c);
    // DeleteClient takes the ID by reference, so it gets a copy and c1 stays available for the
    // comparison.
    std::int64_t id = c1;
    EXPECT_TRUE(api->client.DeleteClient(id));
    EXPECT_EQ(id, c1);
    TOrmClientObjArray clients;
    api->client.ListClients(false, clients);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].ID, c2);
}

// What the user dialog and the password dialog send, a digest, is kept only
// as argon2id of it, for a created user and after a change alike.
TEST_P(UsersTest, CreatedAndChangedPasswordsStoredAsArgon2idOfTheDigest) {
    TID id = addUser("sipho", "Start-1!");
    auto checkStored = [&](const std::string& password) {
        const std::string hash = storedHash(id);
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
        EXPECT_EQ(hash.find(digestOf(password)), std::string::npos);
        EXPECT_TRUE(login("sipho", password));
    };
    checkStored("Start-1!");
    const std::string before = storedHash(id);
    EXPECT_TRUE(api->user.ChangePassword(id, digestOf("Second-2")));
    checkStored("Second-2");
    EXPECT_NE(storedHash(id), before);
    EXPECT_FALSE(login("sipho", "Start-1!"));
}

// The empty password (the client sends the digest of the empty text) is no
// password: refused for a new user and as a new password, in either letter
// case of the digest; nothing is stored.
TEST_P(UsersTest, EmptyPasswordIsRefused) {
    const std::string empty = digestOf("");
    ASSERT_EQ(empty, "d41d8cd98f00b204e9800998ecf8427e");
    std::string upper = empty;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& digest : {empty, upper}) {
        SCOPED_TRACE(digest);
        TOrmUser u;
        u.UserName = "blank";
        u.UserPass = digest;
        u.IsActive = true;
        EXPECT_EQ(api->user.CreateUser(u), 0);
    }
    TOrmUserObjArray all;
    api->user.ListUsers(false, all);
    EXPECT_TRUE(all.empty());

    const TID id = addUser("sipho", "Start-1!");
    const std::string before = storedHash(id);
    EXPECT_FALSE(api->user.ChangePassword(id, empty));
    EXPECT_FALSE(api->user.ChangePassword(id, upper));
    EXPECT_EQ(storedHash(id), before);
    EXPECT_TRUE(login("sipho", "Start-1!"));
    EXPECT_FALSE(login("sipho", ""));
}

// A password travels as 32 hexadecimal digits: anything else where a call
// sends one in is refused (406) and changes nothing; an empty one in
// UpdateUser keeps the stored password, as any UpdateUser does.
TEST_P(UsersTest, PasswordDigestsAreThirtyTwoHexDigits) {
    const TID id = addUser("thandi", "pw1");
    const std::string good = digestOf("pw2");
    struct Bad {
        const char* what;
        std::string digest;
    };
    const std::vector<Bad> bad = {
        {"the password itself", "pw2"},
        {"31 digits", good.substr(1)},
        {"33 digits", good + "0"},
        {"a letter beyond f", "g" + good.substr(1)},
        {"surrounded by a space", " " + good.substr(1)},
        {"an argon2id hash", storedHash(id)},
    };
    auto quoted = [](const std::string& s) {
        wire::JsonWriter w;
        w.string(s);
        return w.take();
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const std::string d = quoted(b.digest);
        struct Call {
            std::string path, body, param;
        };
        for (const Call& c : {
                 Call{"UserService.ChangePassword", "[" + std::to_string(id) + "," + d + "]", "NewPass"},
                 Call{"UserService.CreateUser", "[{\"UserName\":\"new\",\"UserPass\":" + d + "}]", "Data"},
                 Call{"UserService.UpdateUser",
                      "[{\"ID\":" + std::to_string(id) + ",\"UserName\":\"renamed\",\"UserPass\":" + d + "}]",
                      "Data"},
                 Call{"UserService.GetUser", "[\"thandi\"," + d + ",{}]", "UserPass"},
             }) {
            SCOPED_TRACE(c.path);
            auto res = post(c.path, c.body);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 406) << res->body;
            EXPECT_NE(res->body.find("failed parsing " + c.param), std::string::npos) << res->body;
        }
    }
    TOrmUserObjArray all;
    api->user.ListUsers(false, all);
    ASSERT_EQ(all.size(), 1u) << "nothing created";
    EXPECT_EQ(all[0].UserName, "thandi") << "nothing renamed";
    EXPECT_TRUE(login("thandi", "pw1")) << "nothing changed the password";

    // Upper-case hex digits are digits too; an empty UserPass in an update
    // leaves the password alone.
    std::string upper = good;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(api->user.ChangePassword(id, upper));
    TOrmUser back;
    EXPECT_TRUE(api->user.GetUser("thandi", upper, back));
    back.UserPass.clear();
    back.Notes = "kept";
    EXPECT_TRUE(api->user.UpdateUser(back));
    EXPECT_TRUE(api->user.GetUser("thandi", upper, back));
}

// There is always an active administrator: demoting, deactivating or
// deleting the only one is refused with the reason (409) and changes
// nothing; with a second one each of them may go, and inactive
// administrators and roles that only look like it do not count.
TEST_P(UsersTest, TheLastActiveAdministratorStays) {
    const TID boss = addUser("boss", "pw", true, "Administrator");
    const TID retired = addUser("retired", "pw", false, "Administrator");
    addUser("lookalike", "pw", true, "administrator");
    addUser("thandi", "pw", true, "User");
    auto read = [&](TID id) {
        TOrmUser u;
        EXPECT_TRUE(api->user.ReadUser(id, u));
        return u;
    };
    auto refused = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const services::RefusedError& e) {
            return std::string(e.what());
        }
        return std::string("not refused");
    };
    const std::string why = "There must be at least one active administrator";
    struct Change {
        const char* what;
        std::function<void(TOrmUser&)> apply;
    };
    for (const Change& c :
         {Change{"demoted", [](TOrmUser& u) { u.Role = "User"; }},
          Change{"demoted to a look-alike role", [](TOrmUser& u) { u.Role = "administrator"; }},
          Change{"deactivated", [](TOrmUser& u) { u.IsActive = false; }}}) {
        SCOPED_TRACE(c.what);
        TOrmUser u = read(boss);
        c.apply(u);
        EXPECT_EQ(refused([&] { api->user.UpdateUser(u); }), why);
        const TOrmUser after = read(boss);
        EXPECT_EQ(after.Role, "Administrator");
        EXPECT_TRUE(after.IsActive);
    }
    EXPECT_EQ(refused([&] { api->user.DeleteUser(boss); }), why);
    EXPECT_TRUE(login("boss", "pw")) << "still there";

    // The last administrator's other fields change as anyone's.
    TOrmUser u = read(boss);
    u.Notes = "the only one";
    EXPECT_TRUE(api->user.UpdateUser(u));
    // An inactive administrator is not the last active one.
    EXPECT_TRUE(api->user.DeleteUser(retired));

    // With a second one, the first may go; then the second is the last.
    const TID second = addUser("second", "pw", true, "Administrator");
    u = read(boss);
    u.Role = "User";
    EXPECT_TRUE(api->user.UpdateUser(u));
    EXPECT_EQ(refused([&] { api->user.DeleteUser(second); }), why);
    u = read(second);
    u.IsActive = false;
    EXPECT_EQ(refused([&] { api->user.UpdateUser(u); }), why);
    // Promoting the first again lets the second go.
    u = read(boss);
    u.Role = "Administrator";
    EXPECT_TRUE(api->user.UpdateUser(u));
    EXPECT_TRUE(api->user.DeleteUser(second));
}

// Two administrators, each removed by a call of its own at the same moment
// (demoted, deactivated, deleted): exactly one call wins, and one active
// administrator is left. On PostgreSQL the calls run in parallel, so the
// check and the change must be one step.
TEST_P(UsersTest, ConcurrentRemovalsLeaveOneAdministrator) {
    const int rounds = 12;
    int bothWon = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const TID a = addUser("a" + std::to_string(round), "pw", true, "Administrator");
        const TID b = addUser("b" + std::to_string(round), "pw", true, "Administrator");
        // Every earlier round's survivor goes first: two administrators only.
        TOrmUserObjArray all;
        api->user.ListUsers(true, all);
        for (TOrmUser& u : all)
            if (u.ID != a && u.ID != b && u.Role == "Administrator") {
                u.Role = "User";
                ASSERT_TRUE(api->user.UpdateUser(u));
            }
        // Each racer reads its user on a connection of its own, then both
        // send their change at once.
        std::atomic<int> ready{0};
        bool wonA = false, wonB = false;
        auto racer = [&](TID id, int how, bool& won) {
            Remotes r(srv->port());
            TOrmUser u;
            const bool found = r.user.ReadUser(id, u);
            ++ready;
            while (ready < 2) {
            }
            if (!found) return;
            try {
                switch (how % 3) {
                case 0:
                    u.Role = "User";
                    won = r.user.UpdateUser(u);
                    break;
                case 1:
                    u.IsActive = false;
                    won = r.user.UpdateUser(u);
                    break;
                default:
                    won = r.user.DeleteUser(id);
                }
            } catch (const services::RefusedError&) {
                won = false;
            }
        };
        std::thread ta(racer, a, round, std::ref(wonA));
        std::thread tb(racer, b, round + 1, std::ref(wonB));
        ta.join();
        tb.join();
        EXPECT_NE(wonA, wonB) << "exactly one of the two removals";
        if (wonA && wonB) ++bothWon;
        api->user.ListUsers(true, all);
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](const TOrmUser& u) { return u.Role == "Administrator"; }),
                  1);
    }
    EXPECT_EQ(bothWon, 0);
}

// GoogleTest runs TEST_P tests only for an instantiated suite, so the tests above depend on this
// line.
VANTORLY_ON_EVERY_ENGINE(UsersTest);
