#pragma once
// Turns one HTTP request (method, path, body) into the framework's answer:
// the service calls of the thirteen contracts, the contract check, the time
// stamp and the service list, and the framework's error answers; and, unless
// sessions are off, the login and logout of our own (server/README.md,
// "Sessions and roles"), the session check of every call, the role check and
// the caller's name in every audit field and Usr argument.
#include "Services.h"
#include "Sessions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantorly::server {

struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

// What the HTTP front knows of a request beyond its method, path and body:
// the caller's credentials and address, for the session checks.
struct CallContext {
    std::string_view authorization; // the Authorization header, empty when absent
    std::string_view peerAddress;   // the peer's IP address as text
    bool tls = false;               // the request came over TLS
    // Where a list answer goes while it is written, when the caller takes
    // it that way (the HTTP front); null: the answer is returned whole.
    wire::JsonSink* stream = nullptr;
};

class Dispatcher {
public:
    explicit Dispatcher(ServiceSet& services, AuthSettings auth = {}, ClockFn clock = SteadyClock::now);
    ~Dispatcher();

    // `body` is parsed in place.
    Answer handle(std::string_view httpMethod, std::string_view path, std::string& body,
                  const CallContext& context = {}) const;

    // The framework's error bodies: {"errorCode":N,"errorText":"..."} with its line breaks.
    static std::string errorBody(int code, std::string_view text);

    // The calls the dispatcher treats on its own (the caller's own user, a
    // password change, a change of users, the login log's entry) are found
    // by their methods' table entries, not by their names. Throws
    // std::logic_error naming the first of them that no table holds: a
    // method taken out of its table, or bound to another member, would
    // otherwise lose that treatment without a word. The constructor runs it.
    static void checkOwnCalls(const std::vector<services::ServerContract>& contracts);

    enum class OwnCall : std::uint8_t {
        None,
        GetUser,
        ChangePassword,
        CreateUser,
        UpdateUser,
        DeleteUser,
        LogEntry
    };

private:
    struct Entry {
        const services::ServerContract* contract;
        const services::ServerMethod* method;
        IInvokable* impl;
        bool userService = false; // a method of IUserService
        OwnCall own = OwnCall::None;
    };
    Answer call(const Entry& e, std::string& body, const SessionUser* caller, std::string_view token,
                wire::JsonSink* stream) const;
    Answer login(std::string& body, const CallContext& context) const;
    Answer logout(const CallContext& context) const;
    Answer confirm(std::string& body, const CallContext& context) const;
    // The 401 for a token without a session, naming why it ended when known.
    Answer sessionEnded(std::string_view token) const;
    // After a change of users: the sessions follow the stored user.
    void refreshSessions(OwnCall call, TID userId) const;

    AuthSettings auth_;
    IUserService* users_;
    std::unique_ptr<SessionTable> sessions_;
    std::unique_ptr<LoginThrottle> throttle_;

    std::vector<services::ServerContract> contracts_;
    std::vector<IInvokable*> impls_;
    std::unordered_map<std::string, std::size_t> serviceIndex_; // lower-case service name
    std::unordered_map<std::string, Entry> methods_;            // lower-case "service.method"
    std::string soaList_;
};

} // namespace vantorly::server
