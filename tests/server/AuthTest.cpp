// Sessions, roles and the login brake over real HTTP, with sessions on (the
// server's default): what answers without a session, tokens that are forged,
// expired or logged out, each role against a call of each kind, names in the
// calls that the session overrides, and the wait after failed logins.
#include "ServerFixture.h"

#include "Contracts.h"
#include "Dispatcher.h"
#include "Json.h"
#include "Passwords.h"
#include "Services.h"
#include "Sessions.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

const std::string Password = "Shop-Pass-7";

struct Person {
    const char* userName;
    const char* role;
};
// One user of each kind the role rules know, and two roles typed by hand.
constexpr Person People[] = {
    {"admin", "Administrator"}, {"thandi", "User"},    {"pieter", "User"},
    {"lerato", "Reader"},       {"mandla", "Manager"}, {"zola", "administrator"},
};

} // namespace

class AuthTest : public ServerTest {
protected:
    server::ServerConfig config() override {
        server::ServerConfig c = ServerTest::config();
        c.auth.required = true;
        c.auth.idle = idle;
        return c;
    }
    // The users are hashed once for the whole suite (argon2id is slow on
    // purpose); each test starts on a copy of that database.
    static void SetUpTestSuite() {
        server::initPasswords();
        templateDir() = freshTempDir("auth-template");
        server::ServerConfig c;
        c.dbPath = (templateDir() / "test.db").string();
        server::Server s(c);
        auto& users = dynamic_cast<IUserService&>(s.services().get<IUserService>());
        for (const Person& p : People) {
            TOrmUser u;
            u.UserName = p.userName;
            u.Name = std::string("First-") + p.userName;
            u.Surname = std::string("Last-") + p.userName;
            u.Role = p.role;
            u.UserPass = digestOf(Password);
            u.IsActive = true;
            templateIds()[p.userName] = users.CreateUser(u);
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(templateDir()); }
    static std::filesystem::path& templateDir() {
        static std::filesystem::path p;
        return p;
    }
    static std::map<std::string, TID>& templateIds() {
        static std::map<std::string, TID> m;
        return m;
    }

    void SetUp() override {
        server::initPasswords();
        dir = freshTempDir("auth");
        // Sessions live in memory whatever the engine: SQLite is enough here.
        db = std::make_unique<TestDatabase>("SQLite", dir);
        std::filesystem::copy_file(templateDir() / "test.db", db->dbArgument);
        startServer();
        ids = templateIds();
        for (const Person& p : People)
            ASSERT_GT(ids[p.userName], 0);
    }

    // Our own login, raw: the status and the token (empty unless 200).
    std::pair<int, std::string> login(const std::string& name, const std::string& password) {
        wire::JsonWriter w;
        w.startObject();
        w.key("UserName");
        w.string(name);
        w.key("UserPass");
        w.string(digestOf(password));
        w.endObject();
        auto res = http->Post("/vantorly/login", w.take(), "application/json");
        if (!res) return {0, ""};
        if (res->status != 200) return {res->status, res->body};
        std::string body = res->body;
        wire::JsonReader r(body);
        r.next();
        std::string token;
        while (r.next() == wire::JsonToken::Key) {
            if (r.text() == "Token") {
                r.next();
                token = std::string(r.text());
            } else {
                r.skipValue();
            }
        }
        return {200, token};
    }
    std::string tokenOf(const std::string& name) {
        auto [status, token] = login(name, Password);
        EXPECT_EQ(status, 200) << name << ": " << token;
        return token;
    }
    httplib::Result callWith(const std::string& token, const std::string& path, const std::string& body) {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return post(path, body, h);
    }
    // Typed proxies logged in as this user.
    std::unique_ptr<Remotes> as(const std::string& name) {
        auto r = std::make_unique<Remotes>(srv->port());
        EXPECT_TRUE(r->transport->authenticate(name, digestOf(Password))) << name;
        return r;
    }
    std::unique_ptr<Remotes> admin() { return as("admin"); }

    std::chrono::seconds idle{3600};
    std::map<std::string, TID> ids;
};

// Without a session only the time stamp, the service list, the contract
// checks and the login answer; every one of the contracts' methods is 401
// with a short text, with a forged token too, and passes the check with a
// real one (406 for the empty parameter list is fine: it got past the check).
TEST_F(AuthTest, EveryMethodNeedsASession) {
    EXPECT_EQ(http->Get("/root/timestamp")->status, 200);
    EXPECT_EQ(http->Get("/root/stat/soa")->status, 200);
    const std::string token = tokenOf("lerato");
    const std::string forged(64, 'a');
    int methods = 0;
    services::forEachContract([&]<class I>() {
        const services::ServerContract c = services::serverContract<I>();
        auto contract = post(std::string(c.name) + "._contract_", "[]");
        EXPECT_EQ(contract->status, 200) << c.name;
        for (const services::ServerMethod& m : c.methods) {
            const std::string path = std::string(c.name) + "." + std::string(m.name);
            SCOPED_TRACE(path);
            ++methods;
            auto none = post(path, "[]");
            ASSERT_TRUE(none);
            EXPECT_EQ(none->status, 401);
            EXPECT_NE(none->body.find("Not logged in"), std::string::npos) << none->body;
            auto fake = callWith(forged, path, "[]");
            EXPECT_EQ(fake->status, 401);
            EXPECT_NE(fake->body.find("log in again"), std::string::npos) << fake->body;
            auto wrongScheme = post(path, "[]", {{"Authorization", "Basic " + token}});
            EXPECT_EQ(wrongScheme->status, 401);
            auto real = callWith(token, path, "[]");
            EXPECT_NE(real->status, 401) << real->body;
        }
    });
    EXPECT_EQ(methods, 96) << "the table covers every method of the fourteen contracts";
    // The framework's own authentication address is not ours and stays closed.
    EXPECT_EQ(post("auth", "[]")->status, 401);
}

// A session ends after its idle time, counted from its last use (on a
// clock the test moves), and at logout; a restart of the server keeps it.
TEST_F(AuthTest, IdleExpiryAndLogout) {
    using namespace std::chrono_literals;
    {
        server::SteadyClock::time_point now = server::SteadyClock::now();
        server::AuthSettings auth = config().auth;
        auth.idle = 1s;
        server::Dispatcher d(srv->services(), auth, [&] { return now; });
        std::string body = "{\"UserName\":\"thandi\",\"UserPass\":\"" + digestOf(Password) + "\"}";
        const server::Answer in =
            d.handle("POST", "/vantorly/login", body, server::CallContext{"", "127.0.0.1", false});
        ASSERT_EQ(in.status, 200) << in.body;
        const auto at = in.body.find("\"Token\":\"");
        ASSERT_NE(at, std::string::npos) << in.body;
        const std::string header = "Bearer " + in.body.substr(at + 9, 64);
        auto call = [&] {
            std::string none = "[]";
            return d.handle("POST", "/root/JobService.ListFaults", none,
                            server::CallContext{header, "127.0.0.1", false});
        };
        EXPECT_EQ(call().status, 200);
        now += 600ms;
        EXPECT_EQ(call().status, 200) << "used within the idle time";
        now += 600ms;
        EXPECT_EQ(call().status, 200) << "the idle time counts from the last use, not from the login";
        now += 1100ms;
        const server::Answer expired = call();
        EXPECT_EQ(expired.status, 401);
        EXPECT_NE(expired.body.find("expired"), std::string::npos) << expired.body;
    }

    auto ok = [&](const std::string& t) { return callWith(t, "JobService.ListFaults", "[]")->status == 200; };
    const std::string other = tokenOf("thandi");
    EXPECT_TRUE(ok(other));
    httplib::Headers h{{"Authorization", "Bearer " + other}};
    EXPECT_EQ(http->Post("/vantorly/logout", h, "{}", "application/json")->status, 200);
    EXPECT_FALSE(ok(other));
    // A restart keeps the sessions: they are the database's.
    const std::string third = tokenOf("thandi");
    restart();
    EXPECT_TRUE(ok(third));
    EXPECT_FALSE(ok(other)) << "and a logout stays one";
}

// Each role against a call of each kind: 403 for a refused call, and the
// refused call changes nothing.
TEST_F(AuthTest, RolesAgainstCallsOfEachKind) {
    auto boss = admin();
    TOrmClient seed;
    seed.FirstName = "Seed";
    const TID client = boss->client.CreateClient(seed);
    TOrmUserLogs seedEntry;
    const TID entry = boss->userLogs.CreateEntry(seedEntry);

    using Action = std::function<void(Remotes&, const std::string& self)>;
    struct Case {
        const char* what;
        Action action;
        std::set<std::string> allowed; // roles that may, by user name
    };
    const std::set<std::string> everyone{"admin", "thandi", "lerato", "mandla", "zola"};
    const std::set<std::string> staff{"admin", "thandi"};
    const std::set<std::string> admins{"admin"};
    const std::vector<Case> cases = {
        {"read a list",
         [](Remotes& r, auto&) {
             TOrmJobObjArray a;
             r.job.ListJobs(false, a);
         },
         everyone},
        {"read the stock ledger",
         [](Remotes& r, auto&) {
             TOrmStockMoveObjArray moves;
             r.ledger.ListStockMoves(1, moves);
             TOrmStockObjArray low;
             r.ledger.ListLowStock(low);
         },
         everyone},
        {"read a document list",
         [&](Remotes& r, auto&) {
             TOrmJobDocObjArray a;
             r.jobDoc.ListDocs({1}, a);
         },
         everyone},
        {"create a client", [](Remotes& r, auto&) { r.client.CreateClient(TOrmClient{}); }, staff},
        {"update a client",
         [&](Remotes& r, auto&) {
             TOrmClient c;
             c.ID = client;
             c.FirstName = "Changed";
             r.client.UpdateClient(c);
         },
         staff},
        {"batch edit stock", [](Remotes& r, auto&) { r.stock.UpdateNotes({1}, "n", "x"); }, staff},
        {"a workflow step", [](Remotes& r, auto&) { r.job.StartJob(1, "x"); }, staff},
        {"delete a client",
         [](Remotes& r, auto&) {
             std::int64_t id = 999;
             r.client.DeleteClient(id);
         },
         staff},
        {"create a user",
         [](Remotes& r, const std::string& self) {
             TOrmUser u;
             u.UserName = "new-by-" + self;
             r.user.CreateUser(u);
         },
         admins},
        {"update a user",
         [&](Remotes& r, auto&) {
             TOrmUser u;
             ASSERT_TRUE(r.user.ReadUser(ids["pieter"], u));
             u.Notes = "edited";
             r.user.UpdateUser(u);
         },
         admins},
        {"delete a user", [](Remotes& r, auto&) { r.user.DeleteUser(9999); }, admins},
        {"delete login-log entries", [&](Remotes& r, auto&) { r.userLogs.DeleteUserLogs({entry + 1000}); },
         admins},
        {"the own login-log entry",
         [](Remotes& r, auto&) {
             TOrmUserLogs e;
             r.userLogs.CreateEntry(e);
         },
         everyone},
        {"the own password",
         [&](Remotes& r, const std::string& self) {
             EXPECT_TRUE(r.transport->ConfirmPassword(digestOf(Password)));
             r.user.ChangePassword(ids[self], digestOf(Password));
         },
         everyone},
        {"another user's password",
         [&](Remotes& r, auto&) { r.user.ChangePassword(ids["pieter"], digestOf(Password)); }, admins},
    };
    for (const std::string& name : everyone) {
        auto r = as(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            bool refused = false;
            try {
                c.action(*r, name);
            } catch (const services::NotAllowedError& e) {
                refused = true;
                EXPECT_STREQ(e.what(), "You are not allowed to do this");
                EXPECT_FALSE(e.serverText().empty());
            }
            EXPECT_EQ(refused, !c.allowed.count(name));
        }
    }
    // What the refused calls would have changed is as it was. (A fresh
    // session: the administrator's own password change ended the first.)
    boss = admin();
    TOrmClientObjArray clients;
    boss->client.ListClients(false, clients);
    EXPECT_EQ(clients.size(), 1u + staff.size()) << "one client per staff member, none by the others";
    TOrmUserObjArray users;
    boss->user.ListUsers(false, users);
    EXPECT_EQ(users.size(), std::size(People) + 1) << "only the administrator created a user";
}

// The names in a call are the session's, whatever the client sends: audit
// fields, Usr arguments, the login-log entry; and GetUser answers for the
// session's own user only.
TEST_F(AuthTest, NamesInTheCallsComeFromTheSession) {
    auto thandi = as("thandi");
    TOrmClient c;
    c.FirstName = "Client";
    c.CreatedBy = "admin";
    c.EditedBy = "admin";
    const TID id = thandi->client.CreateClient(c);
    ASSERT_GT(id, 0);
    TOrmClient back;
    ASSERT_TRUE(thandi->client.ReadClient(id, back));
    EXPECT_EQ(back.CreatedBy, "thandi");
    EXPECT_EQ(back.EditedBy, "thandi");

    auto pieter = as("pieter");
    back.EditedBy = "admin";
    ASSERT_TRUE(pieter->client.UpdateClient(back));
    ASSERT_TRUE(pieter->client.ReadClient(id, back));
    EXPECT_EQ(back.CreatedBy, "thandi") << "an update keeps the creator";
    EXPECT_EQ(back.EditedBy, "pieter");

    TOrmJob j;
    const TID job = thandi->job.CreateJob(j);
    ASSERT_TRUE(pieter->job.StartJob(job, "admin"));
    TOrmJob started;
    ASSERT_TRUE(thandi->job.ReadJob(job, started));
    EXPECT_EQ(started.EditedBy, "pieter");

    TOrmUserLogs entry;
    entry.UserName = "admin";
    entry.Name = "Someone";
    entry.Surname = "Else";
    entry.ClientVer = "1.2.3.4";
    entry.CreatedBy = "admin";
    ASSERT_GT(pieter->userLogs.CreateEntry(entry), 0);
    TOrmUserLogsObjArray logs;
    ASSERT_TRUE(pieter->userLogs.ListUserLogs(1, logs));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].UserName, "pieter");
    EXPECT_EQ(logs[0].Name, "First-pieter");
    EXPECT_EQ(logs[0].Surname, "Last-pieter");
    EXPECT_EQ(logs[0].ClientVer, "1.2.3.4");

    // The ledger names the session's user of every level move.
    TOrmStock st;
    st.LevelCurr = 5;
    st.CreatedBy = "admin";
    const TID stock = thandi->stock.CreateStock(st);
    TOrmJobItem line;
    line.JobID = job;
    line.StockID = stock;
    line.Quantity = 2;
    line.CreatedBy = "admin";
    ASSERT_TRUE(pieter->jobItem.CreateJobItem(line));
    TOrmStockMoveObjArray moves;
    auto lerato = as("lerato");
    ASSERT_TRUE(lerato->ledger.ListStockMoves(stock, moves));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].UserName, "pieter");
    EXPECT_EQ(moves[1].UserName, "thandi");

    TOrmUser u;
    EXPECT_TRUE(pieter->user.GetUser("admin", digestOf(Password), u));
    EXPECT_EQ(u.UserName, "pieter") << "no password checks of other users";
    EXPECT_TRUE(pieter->user.GetUser("PIETER", digestOf(Password), u));
    EXPECT_EQ(u.UserName, "pieter");
    EXPECT_FALSE(pieter->user.GetUser("pieter", digestOf("wrong"), u));
}

// Changing another user's password needs an administrator; the own password
// anyone may change.
TEST_F(AuthTest, ChangePasswordOfAnotherUser) {
    auto thandi = as("thandi");
    EXPECT_THROW(thandi->user.ChangePassword(ids["pieter"], digestOf("taken over")),
                 services::NotAllowedError);
    EXPECT_EQ(login("pieter", "taken over").first, 401);
    EXPECT_EQ(login("pieter", Password).first, 200) << "the refused change changed nothing";

    EXPECT_TRUE(admin()->user.ChangePassword(ids["pieter"], digestOf("reset by admin")));
    EXPECT_EQ(login("pieter", "reset by admin").first, 200);
    EXPECT_EQ(login("pieter", Password).first, 401);

    auto lerato = as("lerato");
    ASSERT_TRUE(lerato->transport->ConfirmPassword(digestOf(Password)));
    EXPECT_TRUE(lerato->user.ChangePassword(ids["lerato"], digestOf("mine")));
    EXPECT_EQ(login("lerato", "mine").first, 200);
}

// The own password changes only right after the session's user typed the
// current one again (POST /vantorly/confirm): without it, or after a wrong
// one, ChangePassword of the own ID is 403 whatever the role; an
// administrator setting another user's password needs none.
TEST_F(AuthTest, OwnPasswordNeedsTheCurrentOne) {
    for (const std::string name : {"thandi", "admin"}) {
        SCOPED_TRACE(name);
        auto r = as(name);
        auto change = [&] {
            try {
                return r->user.ChangePassword(ids[name], digestOf("Taken-Over-1")) ? std::string("changed")
                                                                                   : std::string("false");
            } catch (const services::NotAllowedError& e) {
                return e.serverText();
            }
        };
        EXPECT_EQ(change(), "Confirm your current password");
        EXPECT_FALSE(r->transport->ConfirmPassword(digestOf("not it")));
        EXPECT_EQ(change(), "Confirm your current password") << "a wrong confirmation counts for nothing";
        EXPECT_EQ(login(name, "Taken-Over-1").first, 401);
        EXPECT_TRUE(r->transport->ConfirmPassword(digestOf(Password)));
        EXPECT_EQ(change(), "changed");
        EXPECT_EQ(login(name, "Taken-Over-1").first, 200);
    }
    // (An administrator setting another user's password without any
    // confirmation: ChangePasswordOfAnotherUser.)
}

// The confirmation itself: only with a live session, only a digest.
TEST_F(AuthTest, MalformedConfirmations) {
    const std::string token = tokenOf("thandi");
    auto confirm = [&](const std::string& bearer, const std::string& body) {
        httplib::Headers h;
        if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
        auto res = http->Post("/vantorly/confirm", h, body, "application/json");
        return res ? res->status : 0;
    };
    const std::string right = "{\"UserPass\":\"" + digestOf(Password) + "\"}";
    EXPECT_EQ(confirm("", right), 401);
    EXPECT_EQ(confirm(std::string(64, 'a'), right), 401);
    for (const std::string& body :
         {std::string(""), std::string("[]"), std::string("{}"), std::string("{\"UserPass\":1}"),
          std::string("{\"UserPass\":\"pw\"}"), std::string("{\"UserPass\":\"") + digestOf(Password)}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(confirm(token, body), 400);
    }
    EXPECT_EQ(http->Get("/vantorly/confirm")->status, 400);
    EXPECT_EQ(confirm(token, "{\"UserPass\":\"" + digestOf("wrong") + "\"}"), 403);
    EXPECT_EQ(confirm(token, right), 200);
}

// A password change ends the other sessions of that user, not the one that
// made it; an administrator's change of another user's password ends all of
// that user's. A change the server refused ends none.
TEST_F(AuthTest, PasswordChangeEndsTheOtherSessions) {
    auto here = as("thandi");
    auto there = as("thandi");
    auto elsewhere = as("pieter");
    TOrmJobObjArray jobs;
    ASSERT_TRUE(here->transport->ConfirmPassword(digestOf(Password)));
    EXPECT_FALSE(here->user.ChangePassword(ids["thandi"], digestOf("")));
    EXPECT_NO_THROW(there->job.ListJobs(false, jobs)) << "a refused change ends nothing";

    ASSERT_TRUE(here->user.ChangePassword(ids["thandi"], digestOf("New-Pass-2")));
    EXPECT_NO_THROW(here->job.ListJobs(false, jobs)) << "the session that made the change";
    try {
        there->job.ListJobs(false, jobs);
        ADD_FAILURE() << "the other session still works";
    } catch (const services::SessionExpiredError& e) {
        EXPECT_EQ(e.reason(), services::SessionExpiredError::Reason::Ended) << "asks for the password again";
    }
    EXPECT_NO_THROW(elsewhere->job.ListJobs(false, jobs)) << "another user's session";
    EXPECT_EQ(login("thandi", "New-Pass-2").first, 200);

    auto boss = admin();
    ASSERT_TRUE(boss->user.ChangePassword(ids["pieter"], digestOf("Reset-3")));
    EXPECT_THROW(elsewhere->job.ListJobs(false, jobs), services::SessionExpiredError);
    EXPECT_NO_THROW(boss->job.ListJobs(false, jobs));
}

// Wrong confirmations are failed logins of the session's user name: enough
// of them make the next login (and the next confirmation) wait, and the log
// never holds a digest. GetUser, which checks the session user's password
// too, counts the same way: a session is no way round the brake.
TEST_F(AuthTest, FailedPasswordChecksInASessionCountTowardTheLoginBrake) {
    struct Case {
        const char* what;
        const char* user;
        std::function<bool(Remotes&, const std::string& digest)> check;
    };
    const std::vector<Case> cases = {
        {"confirmation", "thandi",
         [](Remotes& r, const std::string& d) { return r.transport->ConfirmPassword(d); }},
        {"GetUser", "lerato",
         [](Remotes& r, const std::string& d) {
             TOrmUser u;
             return r.user.GetUser("lerato", d, u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = as(c.user);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < server::LoginThrottle::FreeFailures; ++i)
            EXPECT_FALSE(c.check(*r, digestOf("guess " + std::to_string(i))));
        const auto [status, text] = login(c.user, Password);
        EXPECT_EQ(status, 429) << text;
        EXPECT_THROW(c.check(*r, digestOf(Password)), services::CallError) << "the right one must wait too";
        const std::string log = ::testing::internal::GetCapturedStderr();
        for (int i = 0; i < server::LoginThrottle::FreeFailures; ++i)
            EXPECT_EQ(log.find(digestOf("guess " + std::to_string(i))), std::string::npos);
        if (std::string(c.what) == "confirmation") {
            EXPECT_NE(log.find("failed confirmation for \"thandi\" from 127.0.0.1"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(login("pieter", Password).first, 200) << "other names are not held up";
}

// A session follows its user: a new role counts at the next call, a
// deactivated or deleted user's sessions end.
TEST_F(AuthTest, SessionsFollowChangesOfTheirUser) {
    auto boss = admin();
    auto lerato = as("lerato");
    auto pieter = as("pieter");
    auto mandla = as("mandla");
    EXPECT_THROW(lerato->client.CreateClient(TOrmClient{}), services::NotAllowedError);
    TOrmUser u;
    ASSERT_TRUE(boss->user.ReadUser(ids["lerato"], u));
    u.Role = "User";
    ASSERT_TRUE(boss->user.UpdateUser(u));
    EXPECT_GT(lerato->client.CreateClient(TOrmClient{}), 0);

    ASSERT_TRUE(boss->user.ReadUser(ids["pieter"], u));
    u.IsActive = false;
    ASSERT_TRUE(boss->user.UpdateUser(u));
    TOrmJobObjArray jobs;
    // The client is told why, so that it does not ask for a password that
    // can no longer log in.
    using Reason = services::SessionExpiredError::Reason;
    auto reasonOf = [&](Remotes& r) {
        try {
            r.job.ListJobs(false, jobs);
        } catch (const services::SessionExpiredError& e) {
            return std::optional<Reason>(e.reason());
        }
        return std::optional<Reason>();
    };
    EXPECT_EQ(reasonOf(*pieter), Reason::AccountDeactivated);
    EXPECT_EQ(reasonOf(*pieter), Reason::AccountDeactivated) << "every call meets it, not only the first";
    EXPECT_EQ(login("pieter", Password).first, 401);

    ASSERT_TRUE(boss->user.DeleteUser(ids["mandla"]));
    EXPECT_EQ(reasonOf(*mandla), Reason::AccountDeleted);
    EXPECT_NO_THROW(boss->job.ListJobs(false, jobs));
    // A session that ended otherwise (here: logout) gets the plain text.
    httplib::Headers h{{"Authorization", "Bearer " + tokenOf("zola")}};
    EXPECT_EQ(http->Post("/vantorly/logout", h, "{}", "application/json")->status, 200);
    auto res = post("JobService.ListFaults", "[]", h);
    EXPECT_EQ(res->status, 401);
    EXPECT_NE(res->body.find("Session expired or unknown"), std::string::npos) << res->body;
}

// The brake through the login, on a clock the test moves: five failures in a
// row make the next attempt for that name wait, the right password included,
// whatever the letter case of the name; other names are not held up; after
// the wait the owner gets in. A guesser who keeps coming back gets one guess
// a minute once the run is long, however the attempts are spread (a window
// of a minute let five through every minute). The log names the peer and
// never the digest.
TEST_F(AuthTest, FailedLoginsMakeTheNextAttemptWait) {
    using namespace std::chrono_literals;
    server::SteadyClock::time_point now = server::SteadyClock::now();
    server::Dispatcher dispatcher(srv->services(), config().auth, [&] { return now; });
    auto attempt = [&](const std::string& name, const std::string& password) {
        wire::JsonWriter w;
        w.startObject();
        w.key("UserName");
        w.string(name);
        w.key("UserPass");
        w.string(digestOf(password));
        w.endObject();
        std::string body = w.take();
        return dispatcher.handle("POST", "/vantorly/login", body,
                                 server::CallContext{"", "127.0.0.1", false});
    };
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(attempt("thandi", "guess " + std::to_string(i)).status, 401);
    const server::Answer braked = attempt("THANDI", Password);
    EXPECT_EQ(braked.status, 429);
    EXPECT_NE(braked.body.find("try again in 1 s"), std::string::npos) << braked.body;
    EXPECT_EQ(attempt("pieter", Password).status, 200);
    now += 1s;
    EXPECT_EQ(attempt("thandi", Password).status, 200) << "no lock-out";

    // A guess every 10 s for 20 minutes.
    std::vector<int> perMinute(20, 0);
    for (int s = 0; s < 20 * 60; s += 10, now += 10s) {
        const int status = attempt("lerato", "guess").status;
        if (status == 401)
            ++perMinute[std::size_t(s / 60)];
        else
            EXPECT_EQ(status, 429);
    }
    EXPECT_EQ(perMinute[0] + perMinute[1] + perMinute[2], 11) << "five free, then waits of 1, 2, 4, 8, 16, 32 s";
    for (std::size_t m = 3; m < perMinute.size(); ++m)
        EXPECT_LE(perMinute[m], 1) << "minute " << m;
    now += 60s;
    EXPECT_EQ(attempt("lerato", Password).status, 200) << "the owner after the wait";

    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("failed login for \"thandi\" from 127.0.0.1 (5 in a row)"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: too many failures"), std::string::npos) << log;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(log.find(digestOf("guess " + std::to_string(i))), std::string::npos);
    EXPECT_EQ(log.find(digestOf(Password)), std::string::npos);
}

// A login that met a failing database checked no password: it is no guess,
// and any number of them leave the name free.
TEST_F(AuthTest, LoginsThatFailInTheDatabaseDoNotCountAsGuesses) {
    db->exec("DROP TABLE \"User\"");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2 * server::LoginThrottle::FreeFailures; ++i)
        EXPECT_EQ(login("thandi", Password).first, 500) << "attempt " << i + 1;
    ::testing::internal::GetCapturedStderr();
}

// Malformed logins are refused without a session; a login names no digest
// of its own in its answer.
TEST_F(AuthTest, MalformedLogins) {
    for (const std::string& body :
         {std::string(""), std::string("[]"), std::string("{\"UserName\":\"admin\"}"),
          std::string("{\"UserName\":1,\"UserPass\":\"x\"}"), std::string("{\"UserName\":\"admin\",")}) {
        SCOPED_TRACE(body);
        auto res = http->Post("/vantorly/login", body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
    }
    EXPECT_EQ(http->Get("/vantorly/login")->status, 400);
    auto res =
        http->Post("/vantorly/login", "{\"UserName\":\"admin\",\"UserPass\":\"" + digestOf(Password) + "\"}",
                   "application/json");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body.find(digestOf(Password)), std::string::npos);
    EXPECT_NE(res->body.find("\"IdleSeconds\":3600"), std::string::npos) << res->body;
}

// --no-auth: every call is answered as before, without a session.
TEST_F(AuthTest, NoAuthAnswersWithoutASession) {
    auto open = [&] { return post("JobService.ListFaults", "[]")->status; };
    EXPECT_EQ(open(), 401);
    srv.reset();
    auto c = config();
    c.auth.required = false;
    srv = std::make_unique<server::Server>(c);
    srv->start();
    http = std::make_unique<httplib::Client>("127.0.0.1", srv->port());
    EXPECT_EQ(open(), 200);
}

// A confirmation lets the own password change for five minutes, on the
// dispatcher's clock, and only in the session that made it.
TEST(AuthConfirmation, LastsFiveMinutesInItsOwnSession) {
    using namespace std::chrono_literals;
    server::initPasswords();
    const auto dir = freshTempDir("confirm");
    {
        server::Store store((dir / "test.db").string());
        server::ServiceSet services(store, {});
        TOrmUser u;
        u.UserName = "thandi";
        u.Role = "User";
        u.IsActive = true;
        u.UserPass = digestOf(Password);
        const TID id = services.user.CreateUser(u);
        ASSERT_GT(id, 0);
        auto now = server::SteadyClock::time_point{} + 1000h;
        server::Dispatcher d(services, server::AuthSettings{}, [&] { return now; });

        auto tokenOfLogin = [&] {
            std::string body = "{\"UserName\":\"thandi\",\"UserPass\":\"" + digestOf(Password) + "\"}";
            const server::Answer a = d.handle("POST", "/vantorly/login", body);
            EXPECT_EQ(a.status, 200) << a.body;
            const auto at = a.body.find("\"Token\":\"");
            return at == std::string::npos ? std::string() : a.body.substr(at + 9, 64);
        };
        const std::string token = tokenOfLogin(), other = tokenOfLogin();
        auto withToken = [&](const std::string& t, std::string_view path, std::string body) {
            const std::string header = "Bearer " + t;
            server::CallContext c;
            c.authorization = header;
            c.peerAddress = "127.0.0.1";
            return d.handle("POST", path, body, c);
        };
        auto change = [&](const std::string& t, const std::string& password) {
            return withToken(t, "/root/UserService.ChangePassword",
                             "[" + std::to_string(id) + ",\"" + digestOf(password) + "\"]");
        };
        ASSERT_EQ(
            withToken(token, "/vantorly/confirm", "{\"UserPass\":\"" + digestOf(Password) + "\"}").status,
            200);
        now += 5min;
        EXPECT_EQ(change(other, "Other-1").status, 403) << "the confirmation belongs to its session";
        const server::Answer within = change(token, "Second-2");
        EXPECT_EQ(within.status, 200) << within.body;
        EXPECT_NE(within.body.find("true"), std::string::npos) << within.body;
        now += 1s;
        const server::Answer late = change(token, "Third-3");
        EXPECT_EQ(late.status, 403);
        EXPECT_NE(late.body.find("Confirm your current password"), std::string::npos) << late.body;
        TOrmUser back;
        EXPECT_TRUE(services.user.GetUser("thandi", digestOf("Second-2"), back));
    }
    std::filesystem::remove_all(dir);
}

// The calls the dispatcher treats on its own (GetUser under the login brake,
// a password change, a change of users for the sessions, the login log's
// entry) are found by their methods' table entries: a renamed method keeps
// its treatment, and one its table no longer holds stops the server's start
// instead of quietly running as an ordinary call.
TEST(AuthOwnCalls, FoundByTheirTableEntries) {
    auto tables = [] {
        std::vector<services::ServerContract> all;
        services::forEachContract([&]<class I>() { all.push_back(services::serverContract<I>()); });
        return all;
    };
    auto methodOf = [](std::vector<services::ServerContract>& all, std::string_view contract,
                       std::string_view method) -> std::vector<services::ServerMethod>::iterator {
        for (auto& c : all)
            if (c.name == contract)
                for (auto m = c.methods.begin(); m != c.methods.end(); ++m)
                    if (m->name == method) return m;
        ADD_FAILURE() << contract << "." << method << " is in no table";
        return {};
    };
    auto contractOf = [](std::vector<services::ServerContract>& all,
                         std::string_view name) -> services::ServerContract& {
        return *std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.name == name; });
    };

    EXPECT_NO_THROW(server::Dispatcher::checkOwnCalls(tables()));
    {
        auto all = tables();
        methodOf(all, "UserService", "GetUser")->name = "FetchUser";
        EXPECT_NO_THROW(server::Dispatcher::checkOwnCalls(all));
    }
    const struct {
        const char* contract;
        const char* method;
        const char* named;
    } taken[] = {
        {"UserService", "GetUser", "IUserService::GetUser"},
        {"UserService", "ChangePassword", "IUserService::ChangePassword"},
        {"UserService", "CreateUser", "IUserService::CreateUser"},
        {"UserService", "UpdateUser", "IUserService::UpdateUser"},
        {"UserService", "DeleteUser", "IUserService::DeleteUser"},
        {"UserLogsService", "CreateEntry", "IUserLogsService::CreateEntry"},
    };
    for (const auto& t : taken) {
        SCOPED_TRACE(t.method);
        auto all = tables();
        auto& c = contractOf(all, t.contract);
        c.methods.erase(methodOf(all, t.contract, t.method));
        try {
            server::Dispatcher::checkOwnCalls(all);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(t.named), std::string::npos) << e.what();
        }
    }
}
