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
    std::string host = "127.0.0.1";
    int port = 22222;
    std::string text() const { return host + ":" + std::to_string(port); }
    // "host:port", "host" or ":port"; nothing for anything else.
    static std::optional<Endpoint> parse(std::string_view text);
};

// No answer at all: the server could not be connected to, or the connection
// failed before an answer came.
class UnreachableError : public CallError {
public:
    using CallError::CallError;
};

class HttpTransport final : public ITransport {
public:
    static constexpr std::string_view ModelRoot = "root";
    static constexpr std::chrono::seconds DefaultTimeout{30};

    explicit HttpTransport(Endpoint endpoint, std::chrono::milliseconds timeout = DefaultTimeout);
    ~HttpTransport() override;

    std::string call(std::string_view service, std::string_view method, std::string body) override;

    // POST /root/<Service>._contract_ and compare the contract text; throws
    // when the service is missing or its contract differs, and an
    // UnreachableError naming only the endpoint when no answer came.
    void checkContract(std::string_view service, std::string_view interfaceName, std::string_view expected);

    const Endpoint& endpoint() const { return endpoint_; }

    // Progress of the calls made while it is set: the bytes of the request
    // sent (sending) and of the answer received, each against its whole
    // size (0 when the answer's size is not known). Runs on the calling
    // thread, inside call(); empty: no reports.
    using Progress = std::function<void(bool sending, std::uint64_t done, std::uint64_t total)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }

private:
    std::string post(std::string_view path, std::string body, std::string_view what);
    void reportProgress(httplib::Request& req) const;

    struct Impl;
    std::unique_ptr<Impl> d;
    Endpoint endpoint_;
    Progress progress_;
};

} // namespace vantorly::services
