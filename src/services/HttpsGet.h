#pragma once
// One HTTPS GET of the online update, run on a worker thread and stoppable
// from another: certificates checked against the system's store and an
// optional extra CA file, redirects followed (to https addresses only), only
// status 200 accepted, a read time-out of its own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vantorly::services {

struct THttpsOptions {
    // A PEM file of CA certificates trusted beside the system's store; empty
    // for the system's store alone.
    std::string caFile;
    std::chrono::milliseconds connectTimeout{10000};
    // How long the transfer waits for the next bytes before it gives up.
    std::chrono::milliseconds readTimeout{30000};
    int maxRedirects = 5;
};

// The extra CA file the update trusts: the settings' CAFile, else the
// environment variable VANTORLY_CA_FILE, else none.
std::string ExtraCaFile(const std::string& configured);

class THttpsGet {
public:
    explicit THttpsGet(THttpsOptions options = {});
    ~THttpsGet();
    THttpsGet(const THttpsGet&) = delete;
    THttpsGet& operator=(const THttpsGet&) = delete;

    // Called once when the answer's status is 200, with its "content-length"
    // (0 when absent or not a number).
    using HeadersHandler = std::function<void(std::int64_t total)>;
    // Called per received block; false ends the transfer.
    using BlockHandler = std::function<bool(const char* data, std::size_t size)>;

    // GETs `url` (an absolute https address). Empty on success: status 200
    // and the whole body handed to onBlock. Otherwise why it failed, as a
    // short phrase ("the server answered with status 404").
    std::string Get(const std::string& url, const HeadersHandler& onHeaders, const BlockHandler& onBlock);

    // From any thread: ends the transfer at once (its socket is shut down)
    // and every later one before it starts. Get then answers StoppedText.
    void Stop();
    bool StopRequested() const;

    static constexpr const char* StoppedText = "Download terminated by user";

private:
    void unregister();
    THttpsOptions options_;
    mutable std::mutex mutex_;
    bool stop_ = false;
    void* current_ = nullptr; // the client of the hop in progress (httplib::SSLClient)
    int socketCopy_ = -1;     // a duplicate of that client's socket descriptor
};

} // namespace vantorly::services
