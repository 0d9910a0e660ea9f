// Logins and user records: the digest is kept only as argon2id, compared in
// constant time, never sent back; names compared without regard to case;
// inactive users cannot log in; updates never touch the password.
#include "ServerFixture.h"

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
    // The name is compared without regard to case but the password is not, so aDA gets in while a
    // capital C in the password does not. An inactive user is refused even with the right
    // password.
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
    // The digest itself is not a password: a client sending the stored hash gets nowhere.
    TOrmUser u;
    EXPECT_FALSE(api->user.GetUser("Ada", storedHash(ada), u));
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix.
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
    // Checks the stored form and the login together, so a hash that looks right but does not match
    // the password fails as well.
    auto checkStored = [&](const std::string& password) {
        const std::string hash = storedHash(id);
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
        EXPECT_EQ(hash.find(digestOf(password)), std::string::npos);
        EXPECT_TRUE(login("sipho", password));
    };
    checkStored("Start-1!");
    // Kept to show that the change replaced the stored hash.
    const std::string before = storedHash(id);
    EXPECT_TRUE(api->user.ChangePassword(id, digestOf("")));
    checkStored("");
    EXPECT_NE(storedHash(id), before);
    EXPECT_FALSE(login("sipho", "Start-1!"));
}

// GoogleTest runs TEST_P tests only for an instantiated suite, so the tests above depend on this
// line.
VANTORLY_ON_EVERY_ENGINE(UsersTest);
