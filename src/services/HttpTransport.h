#pragma once
// Blocking HTTP/1.1 keep-alive transport for service calls: POST /root/<Service>.<Method>.
#include "RemoteService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
struct Request;
}

namespace vantorly::services {

struct Endpoint {
    Endpoint() = default;
    Endpoint(std::string h, int p, bool secure = false, std::string ca = {})
        : host(std::move(h)), port(p), tls(secure), caFile(std::move(ca)) {}

    std::string host = "127.0.0.1";
    int port = 22222;
    // HTTPS, the server's certificate checked against the system's CA store
    // and, when named, the extra CA file (PEM) beside it.
    bool tls = false;
    std::string caFile;
    std::string text() const { return (tls ? "https://" : "") + host + ":" + std::to_string(port); }
    // "host:port", "host" or ":port", each optionally after "https://" (TLS)
    // or "http://"; nothing for anything else.
    static std::optional<Endpoint> parse(std::string_view text);
};

// No answer at all: the server could not be connected to, or the connection
// failed before an answer came. what() names the server only; the call and
// the transport's reason go to stderr.
class UnreachableError : public CallError {
public:
    using CallError::CallError;
};

// TLS: the server's certificate was not trusted or does not name the host.
class CertificateError : public UnreachableError {
public:
    using UnreachableError::UnreachableError;
};

// 401 to a service call: the call needs a session and the one sent (if any)
// has ended (idle time out, logout, server restart) or was never valid; or
// the server ended it because its user was deactivated or deleted, which a
// new login of that user cannot mend.
class SessionExpiredError : public CallError {
public:
    enum class Reason { Ended, AccountDeactivated, AccountDeleted };
    explicit SessionExpiredError(const std::string& what, Reason reason = Reason::Ended)
        : CallError(what), reason_(reason) {}
    Reason reason() const { return reason_; }
    bool accountEnded() const { return reason_ != Reason::Ended; }

private:
    Reason reason_;
};

// 413: the request is larger than the server accepts (the answer names no
// limit). What a caller that knows what it sent says instead is its own.
class TooLargeError : public CallError {
public:
    static constexpr const char* Message =
        "The server refused this request: it is larger than the server accepts";
    TooLargeError() : CallError(Message) {}
};

// 403: the server refused the call for the logged-in user's role. what() is
// the message the user sees; serverText() what the server said.
class NotAllowedError : public CallError {
public:
    static constexpr const char* Message = "You are not allowed to do this";
    explicit NotAllowedError(std::string serverText)
        : CallError(Message), serverText_(std::move(serverText)) {}
    const std::string& serverText() const { return serverText_; }

private:
    std::string serverText_;
};

// 409: the server refused the change by a rule of its own (the last active
// administrator). what() is the server's text, written for the user.
class RefusedError : public CallError {
public:
    using CallError::CallError;
};

// Our own calls beside the contracts that a dialog makes: the session's user
// types the current password again before changing it.
class IPasswordConfirmation {
public:
    virtual ~IPasswordConfirmation() = default;
    // True when the digest is the session user's password (the server then
    // lets that user change it for a few minutes); false when it is not.
    // Throws on anything else (ended session, too many failures, no answer).
    virtual bool ConfirmPassword(const std::string& passwordDigest) = 0;
};

class HttpTransport final : public ITransport, public IPasswordConfirmation {
public:
    // The paths it calls and the server's texts it reads: wire/Endpoints.h.
    static constexpr std::chrono::seconds DefaultTimeout{30};

    explicit HttpTransport(Endpoint endpoint, std::chrono::milliseconds timeout = DefaultTimeout);
    ~HttpTransport() override;

    std::string call(std::string_view service, std::string_view method, std::string body) override;
    // The answer is asked for gzip-compressed and as it is written; it is
    // inflated and handed to the receiver piece by piece as it arrives.
    void callInto(std::string_view service, std::string_view method, std::string body,
                  IAnswerReceiver& receiver) override;

    // POST /root/<Service>._contract_ and compare the contract text; throws
    // when the service is missing or its contract differs, and an
    // UnreachableError naming only the endpoint when no answer came.
    void checkContract(std::string_view service, std::string_view interfaceName, std::string_view expected);

    // Our own login (POST /vantorly/login): on success the session token is
    // sent as "Authorization: Bearer" with every later request. False when
    // the server refuses the name or password; throws on anything else
    // (unreachable, too many failures, a server without sessions).
    bool authenticate(const std::string& userName, const std::string& passwordDigest);
    // Ends the session on the server (POST /vantorly/logout) and forgets the
    // token; never throws, since it runs while disconnecting.
    void endSession() noexcept;
    // POST /vantorly/confirm with the session's token (IPasswordConfirmation).
    bool ConfirmPassword(const std::string& passwordDigest) override;

    const Endpoint& endpoint() const { return endpoint_; }

    // Progress of the calls made while it is set: the bytes of the request
    // sent (sending) and of the answer received, each against its whole
    // size (0 when the answer's size is not known). Runs on the calling
    // thread, inside call(); empty: no reports.
    using Progress = std::function<void(bool sending, std::uint64_t done, std::uint64_t total)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }

private:
    // The body of the 200 answer: returned, or handed to `receiver` as it
    // comes (then the returned string is empty).
    std::string post(std::string_view path, std::string body, std::string_view what,
                     IAnswerReceiver* receiver = nullptr);
    // Returns the body it hands out.
    std::shared_ptr<std::string> reportProgress(httplib::Request& req) const;

    struct Impl;
    std::unique_ptr<Impl> d;
    Endpoint endpoint_;
    Progress progress_;
    std::string token_;
};

} // namespace vantorly::services
