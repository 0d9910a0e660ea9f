#include "HttpsGet.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QUrl>

#include <charconv>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>

namespace vantorly::services {

std::string ExtraCaFile(const std::string& configured) {
    if (!configured.empty()) return configured;
    if (const char* env = std::getenv("VANTORLY_CA_FILE"); env && *env) return env;
    return {};
}

THttpsGet::THttpsGet(THttpsOptions options) : options_(std::move(options)) {}

THttpsGet::~THttpsGet() = default;

void THttpsGet::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // The socket is shut through a duplicate of its descriptor first: that
    // also ends a connect or TLS handshake in progress, during which the
    // client holds its own lock and its stop() would wait. Then the client
    // shuts it the usual way, so a read waiting for a stalled server returns
    // at once.
    if (socketCopy_ >= 0) ::shutdown(socketCopy_, SHUT_RDWR);
    if (current_) static_cast<httplib::SSLClient*>(current_)->stop();
}

void THttpsGet::unregister() {
    std::lock_guard lock(mutex_);
    current_ = nullptr;
    if (socketCopy_ >= 0) ::close(socketCopy_);
    socketCopy_ = -1;
}

bool THttpsGet::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

namespace {

std::int64_t contentLength(const httplib::Response& r) {
    if (!r.has_header("Content-Length")) return 0;
    const std::string v = r.get_header_value("Content-Length");
    std::int64_t n = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), n);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n < 0) return 0;
    return n;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string failureText(httplib::Error error, long verifyResult) {
    switch (error) {
    case httplib::Error::SSLServerVerification: {
        std::string why = "the update server's certificate could not be verified";
        if (verifyResult != X509_V_OK)
            why += std::string(" (") + X509_verify_cert_error_string(verifyResult) + ")";
        return why;
    }
    case httplib::Error::SSLConnection:
        return "a secure connection to the update server could not be made";
    case httplib::Error::SSLLoadingCerts:
        return "the trusted certificates could not be loaded";
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
        return "the update server could not be reached";
    case httplib::Error::Read:
        return "the connection to the update server failed or timed out";
    default:
        return "the transfer failed (" + httplib::to_string(error) + ")";
    }
}

} // namespace

std::string THttpsGet::Get(const std::string& url, const HeadersHandler& onHeaders,
                           const BlockHandler& onBlock) {
    QUrl address(QString::fromStdString(url));
    for (int hop = 0; hop <= options_.maxRedirects; ++hop) {
        // Every hop is TLS: a redirect to plain http would hand the download
        // to anyone on the way.
        if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
            return "the address " + address.toString().toStdString() + " is not an https address";
        const std::string host = address.host(QUrl::FullyEncoded).toStdString();
        QString target = address.path(QUrl::FullyEncoded);
        if (target.isEmpty()) target = QStringLiteral("/");
        if (address.hasQuery()) target += QLatin1Char('?') + address.query(QUrl::FullyEncoded);
        const std::string path = target.toStdString();

        httplib::SSLClient client(host, address.port(443));
        client.enable_server_certificate_verification(true);
        // The system's store is added when the first connection is made;
        // the extra file goes into the same store beforehand, so both count.
        if (!options_.caFile.empty() &&
            SSL_CTX_load_verify_locations(client.ssl_context(), options_.caFile.c_str(), nullptr) != 1)
            return "the CA file " + options_.caFile + " could not be read";
        client.set_connection_timeout(options_.connectTimeout);
        client.set_read_timeout(options_.readTimeout);
        client.set_write_timeout(options_.readTimeout);
        client.set_keep_alive(false);
        client.set_follow_location(false);
        client.set_decompress(false);
        client.set_default_headers({{"User-Agent", "Vantorly-Update"}});
        // Every socket the client makes is duplicated for Stop(); the
        // duplicate keeps the socket's number ours until the hop ended, so a
        // late Stop() can never reach a socket opened elsewhere since.
        client.set_socket_options([this](socket_t socket) {
            const int copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
            std::lock_guard lock(mutex_);
            if (socketCopy_ >= 0) ::close(socketCopy_);
            socketCopy_ = copy;
            if (stop_ && copy >= 0) ::shutdown(copy, SHUT_RDWR);
        });
        {
            std::lock_guard lock(mutex_);
            if (stop_) return StoppedText;
            current_ = &client;
        }
        // Unregistered before the client goes, also when a handler throws.
        struct Registration {
            THttpsGet& self;
            ~Registration() { self.unregister(); }
        } registration{*this};

        int status = 0;
        std::string location;
        bool refusedByHandler = false;
        auto result = client.Get(
            path,
            [&](const httplib::Response& r) {
                status = r.status;
                if (isRedirect(status)) {
                    location = r.get_header_value("Location");
                    return false;
                }
                if (status != 200) return false;
                if (onHeaders) onHeaders(contentLength(r));
                return true;
            },
            [&](const char* data, std::size_t size) {
                if (StopRequested()) return false;
                if (!onBlock(data, size)) {
                    refusedByHandler = true;
                    return false;
                }
                return true;
            });
        const httplib::Error error = result.error();
        const long verifyResult = client.get_openssl_verify_result();
        unregister();
        if (StopRequested()) return StoppedText;
        if (isRedirect(status)) {
            if (location.empty()) return "the update server redirected without naming where";
            address = address.resolved(QUrl(QString::fromStdString(location)));
            continue;
        }
        if (status != 0 && status != 200)
            return "the update server answered with status " + std::to_string(status);
        if (refusedByHandler) return "the download could not be written";
        if (error != httplib::Error::Success || !result) return failureText(error, verifyResult);
        return {};
    }
    return "the update server redirected too often";
}

} // namespace vantorly::services
