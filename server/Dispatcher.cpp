#include "Dispatcher.h"

#include "Call.h"
#include "Endpoints.h"
#include "Compression.h"
#include "HttpText.h"
#include "Json.h"
#include "Passwords.h"
#include "Roles.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vantorly::server {

namespace {

using boost::beast::iequals;
using wire::ModelRoot;

std::string jsonString(std::string_view text) {
    wire::JsonWriter w;
    w.string(text);
    return w.take();
}

// The one answer for a wrong verb, an unknown service and an unknown method alike.
Answer invalidUri() { return {400, "application/json", Dispatcher::errorBody(400, "Invalid URI")}; }

// How long a confirmation lets the own password be changed.
constexpr std::chrono::minutes ConfirmationLasts{5};

// The 401 text of a token without a session, when why it ended is not known.
constexpr std::string_view SessionUnknown = "Session expired or unknown; log in again";

// A password digest as the client sends it: 32 hexadecimal digits.
bool isDigest(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Whether an answer's result (its last value) is true: {"result":[true]}.
bool resultIsTrue(std::string_view answer) {
    std::string copy(answer);
    try {
        wire::ResultReader rr(copy);
        bool ok = false;
        rr.read(ok, "Result");
        return ok;
    } catch (const wire::WireError&) {
        return false;
    }
}

Answer refused(int status, std::string_view text) {
    return {status, "application/json", Dispatcher::errorBody(status, text)};
}

// One line on the server's log (stderr), written in one piece.
void logLine(const std::string& text) {
    std::string line = "vantorly-server: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A user name as it may appear in the log: quoted and escaped, so a name
// with line breaks cannot forge log lines, and cut to a sane length.
std::string loggedName(std::string_view name) {
    // The cut counts bytes before escaping: a name of 70 bytes is logged as its first 64 plus
    // three dots, and escapes can make the logged text longer.
    return jsonString(name.size() > 64 ? std::string(name.substr(0, 64)) + "..." : std::string(name));
}

std::string utcText(std::time_t t) {
    std::tm tm{};
    // gmtime_r fills the caller's own struct, so concurrent requests do not share the static
    // buffer of gmtime. Time 0 gives 1970-01-01T00:00:00Z.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// A call refused by its arguments (another user's password, the own one
// without a recent confirmation).
class NotAllowed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using OwnCall = Dispatcher::OwnCall;

// The calls the dispatcher treats on its own, by the member function each
// method table entry dispatches to.
struct OwnCallEntry {
    services::MethodId id;
    OwnCall call;
    std::string_view what; // for the start-up check's message
};
constexpr OwnCallEntry OwnCalls[] = {
    {services::MethodId::of<&IUserService::GetUser>(), OwnCall::GetUser, "IUserService::GetUser"},
    {services::MethodId::of<&IUserService::ChangePassword>(), OwnCall::ChangePassword,
     "IUserService::ChangePassword"},
    {services::MethodId::of<&IUserService::CreateUser>(), OwnCall::CreateUser, "IUserService::CreateUser"},
    {services::MethodId::of<&IUserService::UpdateUser>(), OwnCall::UpdateUser, "IUserService::UpdateUser"},
    {services::MethodId::of<&IUserService::DeleteUser>(), OwnCall::DeleteUser, "IUserService::DeleteUser"},
    {services::MethodId::of<&IUserLogsService::CreateEntry>(), OwnCall::LogEntry,
     "IUserLogsService::CreateEntry"},
};

OwnCall ownCallOf(const services::ServerMethod& m) {
    for (const OwnCallEntry& e : OwnCalls)
        if (e.id == m.id) return e.call;
    return OwnCall::None;
}

// The caller's name goes into every Usr argument and every CreatedBy and
// EditedBy, whatever the client sent; the login-log entry names the session's
// user; GetUser answers for the session's own user only.
class CallerInputs final : public services::InputHook {
public:
    CallerInputs(const SessionUser& user, OwnCall call, bool confirmed)
        : user_(user), createEntry_(call == OwnCall::LogEntry), getUser_(call == OwnCall::GetUser),
          changePassword_(call == OwnCall::ChangePassword), confirmed_(confirmed) {}

    void text(std::string_view param, std::string_view field, std::string& value) const override {
        if (field.empty()) {
            if (param == "Usr" || (getUser_ && param == "UserName")) value = user_.userName;
            return;
        }
        if (field == "CreatedBy" || field == "EditedBy") {
            value = user_.userName;
        } else if (createEntry_) {
            if (field == "UserName") value = user_.userName;
            if (field == "Name") value = user_.name;
            if (field == "Surname") value = user_.surname;
        }
    }
    void integer(std::string_view param, std::string_view field, std::int64_t value) const override {
        if (!changePassword_ || !field.empty() || param != "UserID") return;
        if (value != user_.id && !isAdministrator(user_.role))
            throw NotAllowed("Only an administrator may change another user's password");
        // The own password only by one who knows the current one: a session
        // left open at a desk does not let anyone take the account over.
        if (value == user_.id && !confirmed_) throw NotAllowed("Confirm your current password");
    }

private:
    const SessionUser& user_;
    bool createEntry_, getUser_, changePassword_, confirmed_;
};

// Which user a call of the user service changed, for the sessions; and the
// password digests it sends in (a new user's, a new password, a login's),
// which are 32 hexadecimal digits or empty. The records that ReadUser and
// GetUser only fill are not looked at.
class ChangedUser final : public services::InputHook {
public:
    ChangedUser(const services::InputHook* inner, OwnCall call)
        : inner_(inner), userRecordIn_(call == OwnCall::CreateUser || call == OwnCall::UpdateUser) {}
    void text(std::string_view param, std::string_view field, std::string& value) const override {
        const bool digest =
            field.empty() ? param == "UserPass" || param == "NewPass" : userRecordIn_ && field == "UserPass";
        if (digest && !value.empty() && !isDigest(value))
            throw wire::ParamError(std::string(param), field.empty() ? "RawUTF8" : "TOrmUser",
                                   "not a password digest");
        if (inner_) inner_->text(param, field, value);
    }
    void integer(std::string_view param, std::string_view field, std::int64_t value) const override {
        if (inner_) inner_->integer(param, field, value);
        if ((param == "Data" && field == "ID") || ((param == "aID" || param == "UserID") && field.empty()))
            id = value;
    }
    mutable TID id = 0;

private:
    const services::InputHook* inner_;
    bool userRecordIn_;
};

// One password check under the login brake, reported exactly once: failed
// or succeeded by its answer, abandoned when it ended without one.
class BrakedCheck {
public:
    BrakedCheck(LoginThrottle& throttle, std::string userName)
        : throttle_(throttle), userName_(std::move(userName)) {}
    ~BrakedCheck() {
        if (!reported_) throttle_.abandoned(userName_);
    }
    BrakedCheck(const BrakedCheck&) = delete;
    BrakedCheck& operator=(const BrakedCheck&) = delete;
    void report(bool ok) {
        reported_ = true;
        if (ok)
            throttle_.succeeded(userName_);
        else
            throttle_.failed(userName_);
    }

private:
    LoginThrottle& throttle_;
    std::string userName_;
    bool reported_ = false;
};

// An exception inside an implementation, in the framework's form.
Answer failure(std::string_view className, std::string_view message) {
    // Put together by hand because the mix of CRLF, LF and tabs is part of the form; only the
    // class name and the message are escaped as JSON strings.
    std::string body = "{\r\n\"errorCode\":500,\r\n\"error\":\r\n{" + jsonString(className) +
                       ":\n{\n\t\"ClassName\": " + jsonString(className) +
                       ",\n\t\"Message\": " + jsonString(message) + "\n}}\r\n}";
    return {500, "application/json", std::move(body)};
}

} // namespace

std::string Dispatcher::errorBody(int code, std::string_view text) {
    return "{\r\n\"errorCode\":" + std::to_string(code) + ",\r\n\"errorText\":" + jsonString(text) + "\r\n}";
}

Dispatcher::~Dispatcher() = default;

Dispatcher::Dispatcher(ServiceSet& services, AuthSettings auth, ClockFn clock)
    : auth_(auth), users_(&dynamic_cast<IUserService&>(services.get<IUserService>())),
      // Expired sessions are removed about ten times per idle time, at most
      // once a second and at least once a minute.
      sessions_(std::make_unique<SessionTable>(
          services.store(), auth.idle, clock,
          std::clamp<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(auth.idle) / 10,
                                                std::chrono::seconds(1), std::chrono::minutes(1)))),
      throttle_(std::make_unique<LoginThrottle>(clock, &services.store())) {
    contracts_.reserve(14);
    std::size_t userContract = 0;
    services::forEachContract([&]<class I>() {
        if constexpr (std::is_same_v<I, IUserService>) userContract = contracts_.size();
        contracts_.push_back(services::serverContract<I>());
        services.streamLists(contracts_.back());
        impls_.push_back(&services.get<I>());
    });
    checkOwnCalls(contracts_);
    soaList_ = "[";
    for (std::size_t i = 0; i < contracts_.size(); ++i) {
        const auto& c = contracts_[i];
        serviceIndex_[asciiLower(c.name)] = i;
        for (const auto& m : c.methods)
            methods_[asciiLower(c.name) + "." + asciiLower(m.name)] =
                Entry{&c, &m, impls_[i], i == userContract, ownCallOf(m)};
    }
    // Listed in the order of the contract table, as the framework lists them.
    for (std::string_view name :
         {"StockService", "BinService", "SupplierService", "JobService", "JobDocService", "JobItemService",
          "StockDocService", "UserLogsService", "ClientService", "SiteService", "SiteDocService",
          "SiteItemService", "UserService", "StockLedgerService"}) {
        if (soaList_.size() > 1) soaList_ += ',';
        soaList_.append(1, '"').append(name).append("\",\"1\",1");
    }
    soaList_ += "]";
}

Answer Dispatcher::handle(std::string_view httpMethod, std::string_view path, std::string& body,
                          const CallContext& context) const {
    // The password checks of this request queue under its peer's address.
    const PasswordCheckCaller checks(context.peerAddress);
    if (path == wire::LoginPath) return httpMethod == "POST" ? login(body, context) : invalidUri();
    if (path == wire::LogoutPath) return httpMethod == "POST" ? logout(context) : invalidUri();
    if (path == wire::ConfirmPath) return httpMethod == "POST" ? confirm(body, context) : invalidUri();
    // "/root/..." (the model root is matched without regard to case, as the framework does)
    if (path.size() < ModelRoot.size() + 1 || path[0] != '/' ||
        !iequals(path.substr(1, ModelRoot.size()), ModelRoot) ||
        (path.size() > ModelRoot.size() + 1 && path[ModelRoot.size() + 1] != '/'))
        return {404, "application/json", std::string()};
    std::string_view rest = path.substr(std::min(path.size(), ModelRoot.size() + 2));
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    const bool isGet = httpMethod == "GET";
    if (iequals(rest, "timestamp"))
        return {200, "text/plain;charset=utf-8", std::to_string(TimeLogNowUtc().value)};
    if (iequals(rest, "stat/soa")) {
        if (!isGet) return invalidUri();
        return {200, "application/json", soaList_};
    }

    const std::size_t sep = rest.find_first_of("./");
    std::string_view service = rest.substr(0, sep);
    std::string_view method = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    if (!method.empty() && method[0] == '_') {
        // Pseudo-methods: only the contract check, and only by POST.
        if (serviceIndex_.count(asciiLower(service)) && iequals(method, "_contract_") && httpMethod == "POST")
            return {200, "application/json", "{\"result\":[\"1\"]}"};
        return invalidUri();
    }
    // Everything else needs a session (when sessions are on), even an
    // address that names no method.
    std::optional<SessionUser> caller;
    const std::string_view token = bearerToken(context.authorization);
    if (auth_.required) {
        if (token.empty()) return refused(401, "Not logged in");
        caller = sessions_->use(token);
        if (!caller) return sessionEnded(token);
    }
    if (sep == std::string_view::npos) return invalidUri();
    if (!serviceIndex_.count(asciiLower(service))) return invalidUri();
    auto m = methods_.find(asciiLower(service) + "." + asciiLower(method));
    if (m == methods_.end()) return invalidUri();
    if (caller && !roleMay(caller->role, accessOf(m->second.contract->name, m->second.method->name)))
        return refused(403, "Not allowed for the role \"" + caller->role + "\"");
    return call(m->second, body, caller ? &*caller : nullptr, token, context.stream);
}

Answer Dispatcher::sessionEnded(std::string_view token) const {
    switch (sessions_->endReason(token)) {
    case SessionTable::EndReason::Deactivated:
        return refused(401, wire::AccountDeactivatedText);
    case SessionTable::EndReason::Deleted:
        return refused(401, wire::AccountDeletedText);
    case SessionTable::EndReason::None:
        break;
    }
    return refused(401, SessionUnknown);
}

Answer Dispatcher::login(std::string& body, const CallContext& context) const {
    std::string userName, digest;
    bool haveName = false, havePass = false;
    try {
        wire::JsonReader r(body);
        r.expect(wire::JsonToken::StartObject, "login");
        while (r.next() == wire::JsonToken::Key) {
            std::string key(r.text());
            if (key == "UserName" && r.peek() == wire::JsonToken::String) {
                r.next();
                userName = std::string(r.text());
                haveName = true;
            } else if (key == "UserPass" && r.peek() == wire::JsonToken::String) {
                r.next();
                digest = std::string(r.text());
                havePass = true;
            } else {
                r.skipValue();
            }
        }
        r.expectEnd("login");
    } catch (const wire::WireError&) {
        haveName = false;
    }
    // No text of the system holds U+0000 (nor could it be looked up on PostgreSQL).
    if (!haveName || !havePass || userName.find('\0') != std::string::npos ||
        digest.find('\0') != std::string::npos)
        return refused(400, "A login is {\"UserName\":\"...\",\"UserPass\":\"<MD5 hex digest>\"}");

    const std::string peer(context.peerAddress);
    if (auto wait = throttle_->waitFor(userName); wait.count() > 0) {
        const long long seconds = (wait.count() + 999) / 1000;
        logLine("login for " + loggedName(userName) + " from " + peer + " refused: too many failures, " +
                std::to_string(seconds) + " s to wait");
        return refused(429, "Too many failed logins for this user name; try again in " +
                                std::to_string(seconds) + " s");
    }
    TOrmUser user;
    bool ok = false;
    try {
        // The place first: a login waiting for one reads nothing meanwhile,
        // and one that finds none is answered without the database.
        const PasswordCheckPlace place;
        ok = users_->GetUser(userName, digest, user);
    } catch (const PasswordChecksBusy& x) {
        // Nothing was checked: not a guess, and not worth a log line each.
        throttle_->abandoned(userName);
        return refused(503, x.what());
    } catch (const StorageError& x) {
        throttle_->abandoned(userName);
        return failure("EDatabaseError", reportStorageError(x, "login"));
    } catch (const std::exception& x) {
        throttle_->abandoned(userName);
        return failure("EServerError", x.what());
    }
    if (!ok) {
        const int failures = throttle_->failed(userName);
        logLine("failed login for " + loggedName(userName) + " from " + peer + " (" +
                std::to_string(failures) + " in a row)");
        return refused(401, "Invalid user name or password");
    }
    throttle_->succeeded(userName);
    auto opened = sessions_->open(SessionUser{user.ID, user.UserName, user.Name, user.Surname, user.Role});
    wire::JsonWriter w;
    w.startObject();
    w.key("Token");
    w.string(opened.token);
    w.key("IdleSeconds");
    w.int64(opened.idle.count());
    w.key("Expires");
    w.string(utcText(std::time(nullptr) + std::time_t(opened.idle.count())));
    w.endObject();
    return {200, "application/json", w.take()};
}

Answer Dispatcher::logout(const CallContext& context) const {
    // Without a token there is nothing to close, and the answer is the same 200.
    if (std::string_view token = bearerToken(context.authorization); !token.empty()) sessions_->close(token);
    return {200, "application/json", "{}"};
}

// {"UserPass":"<digest>"} with the session's token: the session's user typed
// the current password again. Wrong ones count as failed logins of that name.
Answer Dispatcher::confirm(std::string& body, const CallContext& context) const {
    const std::string_view token = bearerToken(context.authorization);
    if (token.empty()) return refused(401, "Not logged in");
    const std::optional<SessionUser> caller = sessions_->use(token);
    if (!caller) return sessionEnded(token);
    std::string digest;
    bool havePass = false;
    try {
        wire::JsonReader r(body);
        r.expect(wire::JsonToken::StartObject, "confirmation");
        while (r.next() == wire::JsonToken::Key) {
            if (r.text() == "UserPass" && r.peek() == wire::JsonToken::String) {
                r.next();
                digest = std::string(r.text());
                havePass = true;
            } else {
                r.skipValue();
            }
        }
        r.expectEnd("confirmation");
    } catch (const wire::WireError&) {
        havePass = false;
    }
    if (!havePass || !isDigest(digest))
        return refused(400, "A confirmation is {\"UserPass\":\"<MD5 hex digest>\"}");

    const std::string peer(context.peerAddress);
    if (auto wait = throttle_->waitFor(caller->userName); wait.count() > 0) {
        const long long seconds = (wait.count() + 999) / 1000;
        logLine("confirmation for " + loggedName(caller->userName) + " from " + peer +
                " refused: too many failures, " + std::to_string(seconds) + " s to wait");
        return refused(429, "Too many failed logins for this user name; try again in " +
                                std::to_string(seconds) + " s");
    }
    TOrmUser user;
    bool ok = false;
    try {
        ok = users_->GetUser(caller->userName, digest, user) && user.ID == caller->id;
    } catch (const PasswordChecksBusy& x) {
        throttle_->abandoned(caller->userName);
        return refused(503, x.what());
    } catch (const StorageError& x) {
        throttle_->abandoned(caller->userName);
        return failure("EDatabaseError", reportStorageError(x, "confirmation"));
    } catch (const std::exception& x) {
        throttle_->abandoned(caller->userName);
        return failure("EServerError", x.what());
    }
    if (!ok) {
        const int failures = throttle_->failed(caller->userName);
        logLine("failed confirmation for " + loggedName(caller->userName) + " from " + peer + " (" +
                std::to_string(failures) + " in a row)");
        return refused(403, "Wrong password");
    }
    throttle_->succeeded(caller->userName);
    sessions_->confirm(token);
    return {200, "application/json", "{}"};
}

void Dispatcher::checkOwnCalls(const std::vector<services::ServerContract>& contracts) {
    for (const OwnCallEntry& own : OwnCalls) {
        const auto holds = [&](const services::ServerContract& c) {
            return std::any_of(c.methods.begin(), c.methods.end(),
                               [&](const services::ServerMethod& m) { return m.id == own.id; });
        };
        const bool held = std::any_of(contracts.begin(), contracts.end(), holds);
        if (!held)
            throw std::logic_error("the dispatcher's own treatment of " + std::string(own.what) +
                                   " has no entry in the method tables");
    }
}

void Dispatcher::refreshSessions(OwnCall call, TID userId) const {
    if (userId <= 0 || (call != OwnCall::UpdateUser && call != OwnCall::DeleteUser)) return;
    TOrmUser stored;
    if (users_->ReadUser(userId, stored))
        sessions_->userChanged(stored);
    else
        sessions_->userDeleted(userId);
}

Answer Dispatcher::call(const Entry& e, std::string& body, const SessionUser* caller,
                        std::string_view token, wire::JsonSink* stream) const {
    std::string name = std::string(e.contract->interfaceName) + "." + std::string(e.method->name);
    try {
        wire::ArgsReader in(body);
        wire::ArrayWriter out{wire::ResultArray{}};
        const bool changePassword = e.own == OwnCall::ChangePassword;
        std::optional<CallerInputs> stamp;
        if (caller)
            stamp.emplace(*caller, e.own, changePassword && sessions_->confirmedWithin(token, ConfirmationLasts));
        const services::InputHook* hook = stamp ? &*stamp : nullptr;
        if (e.userService) {
            // GetUser checks the session user's password as the login does:
            // braked as the login is, or it would be the way round the brake
            // (and round the confirmation) for whoever holds a session.
            std::optional<BrakedCheck> check;
            if (caller && e.own == OwnCall::GetUser) {
                if (auto wait = throttle_->waitFor(caller->userName); wait.count() > 0)
                    return refused(429, "Too many failed logins for this user name; try again in " +
                                            std::to_string((wait.count() + 999) / 1000) + " s");
                check.emplace(*throttle_, caller->userName);
            }
            ChangedUser changed(hook, e.own);
            e.method->invoke(*e.impl, in, out, &changed);
            std::string answer = out.finishResult();
            if (check) check->report(resultIsTrue(answer));
            refreshSessions(e.own, changed.id);
            // Whoever knew the old password is let out with it.
            if (changePassword && changed.id > 0 && resultIsTrue(answer))
                sessions_->passwordChanged(changed.id, token);
            return {200, "application/json", std::move(answer)};
        }
        // A list answer goes out in pieces as its rows are read; what the
        // answer holds then is its last piece.
        if (stream) out.writer().streamTo(stream, wire::StreamPieceBytes);
        e.method->invoke(*e.impl, in, out, hook);
        return {200, "application/json", out.finishResult()};
    } catch (const NotAllowed& x) {
        return refused(403, x.what());
    } catch (const PasswordChecksBusy& x) {
        return refused(503, x.what());
    } catch (const RuleRefused& x) {
        return refused(409, x.what());
    } catch (const wire::NulInText& p) {
        return {406, "application/json",
                errorBody(406, name + " failed parsing " + p.paramName + ": " + p.typeName +
                                   " from input JSON (" + wire::NulInText::NulReason + ")")};
    } catch (const wire::ParamError& p) {
        return {
            406, "application/json",
            errorBody(406, name + " failed parsing " + p.paramName + ": " + p.typeName + " from input JSON")};
    } catch (const wire::WireError&) {
        // The body is not a JSON array of parameters.
        return {406, "application/json", errorBody(406, name + " failed parsing input JSON")};
    } catch (const StorageError& x) {
        return failure("EDatabaseError", reportStorageError(x, name));
    } catch (const std::bad_alloc&) {
        return failure("EOutOfMemory", "out of memory in " + name);
    } catch (const std::exception& x) {
        return failure("EServerError", x.what());
    }
}

} // namespace vantorly::server
