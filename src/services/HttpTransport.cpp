/*
 * Carries service calls to the server as HTTP POSTs with JSON bodies and turns each failure into
 * an exception the caller can tell apart. Login, logout, password confirmation, contract checks
 * and service calls all go through post(), which adds the session token, undoes gzip as the bytes
 * arrive and sorts the outcome. A successful authenticate() stores the token that later requests
 * carry, and endSession() drops it. One mutex keeps the exchanges on the shared client from
 * overlapping.
 */
#include "HttpTransport.h"

#include "Endpoints.h"
#include "BufferPool.h"
#include "Compression.h"
#include "Json.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>

namespace vantorly::services {

std::optional<Endpoint> Endpoint::parse(std::string_view text) {
    Endpoint e;
    if (text.starts_with("https://")) {
        e.tls = true;
        text.remove_prefix(8);
        if (text.empty()) return std::nullopt;
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
        if (text.empty()) return std::nullopt;
    }
    std::size_t colon = text.rfind(':');
    std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
    if (!host.empty()) e.host = std::string(host);
    if (colon != std::string_view::npos) {
        std::string_view port = text.substr(colon + 1);
        int p = 0;
        auto res = std::from_chars(port.data(), port.data() + port.size(), p);
        // The number has to fill the whole text after the colon: "80a" stops before its end, an
        // empty port is no number, and 70000 parses but is out of range.
        if (res.ec != std::errc() || res.ptr != port.data() + port.size() || p < 1 || p > 65535)
            return std::nullopt;
        e.port = p;
    }
    if (e.host.empty() || e.host.find_first_of(" /\\") != std::string::npos) return std::nullopt;
    return e;
}

struct HttpTransport::Impl {
    // The library picks TLS by the scheme in the text, so only that form carries one.
    explicit Impl(const Endpoint& e)
        : client(e.tls ? httplib::Client("https://" + e.host + ":" + std::to_string(e.port))
                       : httplib::Client(e.host, e.port)) {}
    httplib::Client client;
    std::mutex mutex; // calls are made one at a time
};

// Impl reads the parameter before endpoint_ takes its contents, so d has to be declared ahead of
// endpoint_ in the class: members are initialized in the order of their declaration.
HttpTransport::HttpTransport(Endpoint endpoint, std::chrono::milliseconds timeout)
    : d(std::make_unique<Impl>(endpoint)), endpoint_(std::move(endpoint)) {
    auto& c = d->client;
    c.set_keep_alive(true);
    // Small requests on a kept-alive connection must not wait for delayed ACKs.
    c.set_tcp_nodelay(true);
    // The same limit holds for connecting, reading and writing separately, so a whole call may
    // take longer than `timeout`.
    c.set_connection_timeout(timeout);
    c.set_read_timeout(timeout);
    c.set_write_timeout(timeout);
    // Answers come gzip-compressed (lists shrink to a tenth) and, from our
    // own server, as they are written; both are undone here, as the bytes
    // arrive, not by the HTTP library after the whole body.
    c.set_decompress(false);
    c.set_default_headers(
        {{"User-Agent", "Vantorly/1.1.94"}, {"Accept-Encoding", "gzip"}, {std::string(wire::StreamHeader), "1"}});
    // The CA file matters only with TLS. One that cannot be loaded fails the construction, before
    // any call is made.
    if (endpoint_.tls) {
        c.enable_server_certificate_verification(true);
        // The system's store is added at the first connection; the extra
        // file goes into the same store beforehand, so both count.
        if (!endpoint_.caFile.empty() &&
            SSL_CTX_load_verify_locations(c.ssl_context(), endpoint_.caFile.c_str(), nullptr) != 1)
            throw CallError("the CA file " + endpoint_.caFile + " could not be read");
    }
}

HttpTransport::~HttpTransport() = default;

namespace {
// The server's error text out of {"errorCode":...,"errorText":"..."}, or the body itself.
std::string errorTextOf(const std::string& body) {
    // The reader works on a copy, so the fallback at the end still has the body as it came.
    std::string copy = body;
    try {
        wire::JsonReader r(copy);
        if (r.next() == wire::JsonToken::StartObject) {
            while (r.next() == wire::JsonToken::Key) {
                std::string key(r.text());
                // peek() leaves the value unread: an errorText that is not a string is then
                // skipped as a whole and the search goes on.
                if (key == "errorText" && r.peek() == wire::JsonToken::String) {
                    r.next();
                    return std::string(r.text());
                }
                if (key == "error" && r.peek() == wire::JsonToken::StartObject) {
                    // {"error":{"EClass":{"Message":"..."}}}
                    r.next();
                    // The class name is accepted whatever it is; only the first one inside the
                    // error object is looked into.
                    if (r.next() == wire::JsonToken::Key && r.next() == wire::JsonToken::StartObject) {
                        while (r.next() == wire::JsonToken::Key) {
                            std::string k(r.text());
                            if (k == "Message" && r.peek() == wire::JsonToken::String) {
                                r.next();
                                return std::string(r.text());
                            }
                            r.skipValue();
                        }
                    }
                    // The reader now stands somewhere inside the error object, where the outer
                    // loop could not go on reading keys, so the body itself is used.
                    break;
                }
                r.skipValue();
            }
        }
    } catch (const wire::WireError&) {
    }
    // Up to 200 bytes are returned whole and longer bodies are cut there; an empty body gives an
    // empty text, which post() checks for.
    return body.size() > 200 ? body.substr(0, 200) + "..." : body;
}
} // namespace

// The request body is handed out in blocks, so that its sending can be
// reported; the answer's reading is reported by the client's own progress.
std::shared_ptr<std::string> HttpTransport::reportProgress(httplib::Request& req) const {
    // The provider shares ownership of the body, which keeps it alive while the library sends; the
    // caller gets the same pointer to recycle the buffer afterwards.
    auto body = std::make_shared<std::string>(std::move(req.body));
    req.body.clear();
    // With req.body empty the library cannot tell the length itself.
    req.content_length_ = body->size();
    const Progress progress = progress_;
    // The library asks again with a higher offset until the stated length is sent. A body of 2.5
    // MiB goes out as 1, 1 and 0.5 MiB, with a report after each block. Returning false when the
    // sink fails ends the sending.
    req.content_provider_ = [body, progress](std::size_t offset, std::size_t length,
                                             httplib::DataSink& sink) {
        constexpr std::size_t Block = std::size_t(1) << 20;
        const std::size_t n = std::min(length, Block);
        if (!sink.write(body->data() + offset, n)) return false;
        progress(true, offset + n, body->size());
        return true;
    };
    // The first argument tells the directions apart: true for sending, false for receiving.
    req.progress = [progress](std::uint64_t done, std::uint64_t total) {
        progress(false, done, total);
        return true;
    };
    return body;
}

namespace {
// The sizes are compared first because std::equal would otherwise read past a shorter b. The casts
// are needed as tolower() is undefined for negative char values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// Sends one request and returns the body of a 200 answer, which is empty when a receiver took it.
// Any other outcome leaves as an exception. Errors met inside the library's callbacks are only
// noted there and thrown once send() is back.
std::string HttpTransport::post(std::string_view path, std::string body, std::string_view what,
                                IAnswerReceiver* receiver) {
    // Held for the whole exchange, the receiver's callbacks included, so a receiver must not make
    // a call on this same transport: it would wait for itself.
    std::lock_guard lock(d->mutex);
    httplib::Request req;
    req.method = "POST";
    req.path = std::string(path);
    req.body = std::move(body);
    req.set_header("Content-Type", "application/json");
    if (!token_.empty()) req.set_header("Authorization", "Bearer " + token_);
    // The body of a 200 answer goes to the receiver when there is one; any
    // other body (an error's text) into `received`. A whole answer goes into
    // one buffer sized from its Content-Length, not into a string that
    // doubles as a large document arrives.
    std::string received;
    IAnswerReceiver* to = nullptr;
    std::optional<wire::GzipReader> gunzip;
    std::string unknownEncoding;
    bool answering = false; // a 200 answer's body is coming
    std::exception_ptr failure;
    auto take = [&](std::string_view piece) {
        if (to)
            to->data(piece);
        else
            received.append(piece);
    };
    // Runs when the headers are in and before any of the body, so the destination and the
    // decompressor are settled before the first bytes reach content_receiver.
    req.response_handler = [&](const httplib::Response& r) {
        answering = r.status == 200;
        to = answering ? receiver : nullptr;
        const std::string encoding = r.get_header_value("Content-Encoding");
        if (!encoding.empty() && !equalsNoCase(encoding, "identity")) {
            if (!equalsNoCase(encoding, "gzip") && !equalsNoCase(encoding, "x-gzip")) {
                unknownEncoding = encoding;
                // Ends the exchange before the body is read; the stored name becomes the error
                // after send().
                return false;
            }
            // Inflated pieces go through the same `take` as plain ones, so receiver and string
            // alike see only decompressed bytes.
            gunzip.emplace(take);
            return true;
        }
        // Reached only for unencoded bodies, as a compressed length would not tell the final size.
        if (!to && r.has_header("Content-Length")) {
            const std::string& text = r.get_header_value("Content-Length");
            std::uint64_t n = 0;
            auto parsed = std::from_chars(text.data(), text.data() + text.size(), n);
            // A length that does not parse or exceeds 4 GiB reserves nothing up front; the string
            // then grows as the body arrives.
            if (parsed.ec == std::errc() && n <= (std::uint64_t(1) << 32))
                received = process::TakeBuffer(std::size_t(n));
        }
        return true;
    };
    req.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        try {
            if (gunzip)
                gunzip->feed(std::string_view(data, length));
            else
                take(std::string_view(data, length));
        } catch (...) {
            // Out of the library's reading loop first; thrown again below.
            failure = std::current_exception();
            return false;
        }
        return true;
    };
    std::shared_ptr<std::string> sent;
    // From here the body lives either in `sent` (with progress) or still in req.body, and the
    // buffer is given back from whichever holds it.
    if (progress_) sent = reportProgress(req);
    // Sent by reference: the library's send(const Request&) copies the
    // request, body and all, into a freshly allocated string first.
    auto answer = std::make_unique<httplib::Response>();
    auto error = httplib::Error::Success;
    const bool delivered = d->client.send(req, *answer, error);
    httplib::Result res(delivered ? std::move(answer) : nullptr, error);
    // The request's buffer is kept warm for the next large one.
    process::GiveBuffer(std::move(sent ? *sent : req.body));
    // The order of these checks matters. A callback that returned false makes send() fail as well,
    // so its own cause has to be thrown before the failed send is taken for a cut or unreachable
    // connection.
    if (failure) std::rethrow_exception(failure);
    if (!unknownEncoding.empty())
        throw CallError(std::string(what) + ": the answer comes in an encoding not asked for (" +
                        unknownEncoding + ")");
    // A 200 status had arrived, so the server was reached and the connection broke during the
    // body.
    if (!res && answering) {
        std::fprintf(stderr, "%.*s: the answer was cut short (%s)\n", int(what.size()), what.data(),
                     httplib::to_string(res.error()).c_str());
        throw CallError(std::string(what) + ": the server's answer was cut short");
    }
    if (!res) {
        if (res.error() == httplib::Error::SSLServerVerification) {
            // When the certificate chain itself verified, the host name is what remains to blame.
            const long code = d->client.get_openssl_verify_result();
            throw CertificateError("The server's certificate at " + endpoint_.text() + " was not accepted (" +
                                   (code != X509_V_OK ? X509_verify_cert_error_string(code)
                                                      : "its name is not " + endpoint_.host) +
                                   ")");
        }
        std::fprintf(stderr, "%.*s: server not reachable at %s (%s)\n", int(what.size()), what.data(),
                     endpoint_.text().c_str(), httplib::to_string(res.error()).c_str());
        throw UnreachableError("Server not reachable at " + endpoint_.text());
    }
    // The end of the compressed data is checked only now, since the bytes alone did not tell
    // whether more would follow.
    if (gunzip) {
        try {
            gunzip->finish();
        } catch (const wire::WireError& e) {
            // With a receiver the WireError passes on unchanged, like one thrown while feeding;
            // otherwise it becomes a CallError that names the call.
            if (res->status == 200 && receiver) throw;
            throw CallError(std::string(what) + ": " + e.what());
        }
    }
    if (res->status != 200) {
        std::string text = errorTextOf(received);
        if (res->status == 401) {
            using Reason = SessionExpiredError::Reason;
            // The text has to equal one of the two fixed wire texts exactly; anything else counts
            // as a session that ended.
            const Reason reason = text == wire::AccountDeactivatedText ? Reason::AccountDeactivated
                                  : text == wire::AccountDeletedText   ? Reason::AccountDeleted
                                                                       : Reason::Ended;
            throw SessionExpiredError(std::string(what) + ": " + text, reason);
        }
        if (res->status == 403) throw NotAllowedError(text);
        if (res->status == 413) {
            std::fprintf(stderr, "%.*s failed: HTTP 413%s%s\n", int(what.size()), what.data(),
                         text.empty() ? "" : ": ", text.c_str());
            throw TooLargeError();
        }
        // A 409 without a text has nothing to show the user and falls through to the general error
        // with its status.
        if (res->status == 409 && !text.empty()) throw RefusedError(text);
        throw CallError(std::string(what) + " failed: HTTP " + std::to_string(res->status) +
                        (text.empty() ? std::string() : ": " + text));
    }
    return received;
}

// Service "Orders" and method "List" give the name "Orders.List", which ends the path after the
// model root and also labels the errors.
std::string HttpTransport::call(std::string_view service, std::string_view method, std::string body) {
    std::string name;
    name.append(service).append(".").append(method);
    std::string path;
    path.append("/").append(wire::ModelRoot).append("/").append(name);
    try {
        return post(path, std::move(body), name);
    } catch (const wire::WireError& e) {
        throw CallError(name + ": " + e.what()); // the compressed answer was damaged
    }
}

// Unlike call(), this lets a WireError through to the caller. The receiver gets bytes as they
// arrive, so when this throws it may already hold part of an answer, which must not be taken as
// complete.
void HttpTransport::callInto(std::string_view service, std::string_view method, std::string body,
                             IAnswerReceiver& receiver) {
    std::string name;
    name.append(service).append(".").append(method);
    std::string path;
    path.append("/").append(wire::ModelRoot).append("/").append(name);
    post(path, std::move(body), name, &receiver);
}

bool HttpTransport::authenticate(const std::string& userName, const std::string& passwordDigest) {
    wire::JsonWriter w;
    w.startObject();
    w.key("UserName");
    w.string(userName);
    w.key("UserPass");
    w.string(passwordDigest);
    w.endObject();
    // Dropped before the request so that the login carries no old Authorization header; a failed
    // login thus leaves no token behind.
    token_.clear();
    std::string body;
    try {
        body = post(wire::LoginPath, w.take(), "Login");
    } catch (const SessionExpiredError&) {
        return false; // 401: name or password refused
    }
    std::string token;
    try {
        wire::JsonReader r(body);
        r.expect(wire::JsonToken::StartObject, "login answer");
        while (r.next() == wire::JsonToken::Key) {
            std::string key(r.text());
            // Other members are skipped, so the answer may hold more than the token; a Token that
            // is not a string is treated as missing.
            if (key == "Token" && r.peek() == wire::JsonToken::String) {
                r.next();
                token = std::string(r.text());
            } else {
                r.skipValue();
            }
        }
    } catch (const wire::WireError& e) {
        throw CallError(std::string("Login: undecodable answer: ") + e.what());
    }
    // The token goes into a header: only a plain token is taken.
    if (token.empty() || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw CallError("Login: the server's answer holds no session token");
    token_ = std::move(token);
    return true;
}

// Without a token there is no session, and no request is sent. The token is cleared only after the
// post, which needs it for its header, and whether or not the post succeeded.
void HttpTransport::endSession() noexcept {
    if (token_.empty()) return;
    try {
        post(wire::LogoutPath, "{}", "Logout");
    } catch (...) {
        // A server that is gone has ended the session anyway.
    }
    token_.clear();
}

// Asks within the running session, so post() sends the token along. Only a 403 means a wrong
// password; an expired session or an unreachable server reaches the caller as an exception.
bool HttpTransport::ConfirmPassword(const std::string& passwordDigest) {
    wire::JsonWriter w;
    w.startObject();
    w.key("UserPass");
    w.string(passwordDigest);
    w.endObject();
    try {
        post(wire::ConfirmPath, w.take(), "Password confirmation");
    } catch (const NotAllowedError&) {
        return false; // 403: not the password
    }
    return true;
}

// Fetches the server's own description of the interface and compares it with the client's, so that
// a mismatch shows up here and not as an undecodable answer in a later call.
void HttpTransport::checkContract(std::string_view service, std::string_view interfaceName,
                                  std::string_view expected) {
    std::string what = std::string(interfaceName) + " contract check";
    std::string path;
    path.append("/").append(wire::ModelRoot).append("/").append(service).append("._contract_");
    std::string body;
    try {
        body = post(path, "[]", what);
    } catch (const CertificateError&) {
        // Passed on as it is: the CallError handler below would bury the certificate's problem
        // under "service not offered". Handlers are tried in order, so the narrower ones stay
        // first.
        throw;
    } catch (const UnreachableError&) {
        // A server that is down is reported as that alone, not as a service
        // it fails to offer.
        throw UnreachableError("Server not reachable at " + endpoint_.text());
    } catch (const CallError& e) {
        throw CallError(std::string(interfaceName) + ": service not offered by the server at " +
                        endpoint_.text() + " (" + e.what() + ")");
    }
    std::string received;
    try {
        wire::ResultReader rr(body);
        rr.read(received, "contract");
        rr.finish();
    } catch (const wire::WireError& e) {
        throw CallError(what + ": undecodable answer: " + e.what());
    }
    // The match is exact, down to spaces and case; the message quotes both texts so the difference
    // can be found.
    if (received != expected) {
        throw CallError("server's " + std::string(interfaceName) +
                        " contract differs from client's: expected \"" + std::string(expected) +
                        "\", received \"" + received + "\"");
    }
}

} // namespace vantorly::services
