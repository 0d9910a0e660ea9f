/*
 * Runs a loopback HTTPS server whose answers a test sets per path, including bodies that stall,
 * trickle or come without a length. start() makes throwaway keys and certificates, writes the CA
 * file for the client to trust, binds a port and then serves from its own thread. The answers, hit
 * counts and release generation are shared between the test and the serving threads under one
 * mutex. Releasing raises the generation, which wakes the waiting bodies and cuts them off. A
 * separate signing key class produces base64 signatures with libsodium.
 */
#include "HttpsTestServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <QFile>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorly::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// The result is null when OpenSSL cannot make the key, which start() checks before using it.
Key newKey() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext() stores a copy, so the extension is freed here whether or not adding it
    // worked.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A CA certificate (issuer null: self-signed) or a server certificate for
// 127.0.0.1 and localhost, valid from an hour ago for a day.
Cert newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
    // Numbers count up across certificates, so two from the same issuer do not share a serial.
    static long serial = 1;
    Cert cert(X509_new());
    X509* x = cert.get();
    // The field counts from zero: 2 means X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // A CA is its own issuer here. The context lets "hash" read the subject's public key, which
    // therefore has to be set earlier, and lets "keyid" copy the issuer's key identifier, which is
    // why a CA gets its identifier when it is made.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    bool ok = addExtension(x, &ctx, NID_subject_key_identifier, "hash");
    if (!issuer) {
        ok = ok && addExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(x, &ctx, NID_key_usage, "critical,digitalSignature") &&
             addExtension(x, &ctx, NID_ext_key_usage, "serverAuth") &&
             addExtension(x, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
             addExtension(x, &ctx, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers all the fields and extensions set above. On
    // failure the certificate is freed and null is returned.
    if (!ok || X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

bool writePem(X509* cert, const QString& path) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!f) return false;
    const bool ok = PEM_write_X509(f, cert) == 1;
    // fclose() stands first so that the file is closed even when writing the PEM failed; a failed
    // final flush also counts as an error.
    return std::fclose(f) == 0 && ok;
}

} // namespace

struct HttpsTestServer::Impl {
    QString dir;
    bool untrusted = false;
    QString error;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int port = 0;

    // Guards generation, answers and hits, which the test's thread and the request handlers both
    // use.
    mutable std::mutex mutex;
    std::condition_variable wake;
    unsigned generation = 0; // counts releaseStalls()
    std::map<std::string, Answer> answers;
    std::map<std::string, int> hits;

    // Waits until the stalls begun in generation `g` are released (or `d`
    // passed); true when released.
    bool waitReleased(unsigned g, std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a release that came between handle() reading
        // the generation and this wait is still seen. A request that began in generation 3 stops
        // waiting as soon as the counter is 4.
        return wake.wait_for(lock, d, [this, g] { return generation != g; });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Answer a;
        unsigned g = 0;
        {
            std::lock_guard lock(mutex);
            // Counted before the lookup, so requests answered with 404 show up in hits() too.
            ++hits[req.path];
            auto it = answers.find(req.path);
            if (it == answers.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            // Working on a copy lets the test change or clear the answers while this one is being
            // sent, and keeps the lock short.
            a = it->second;
            g = generation;
        }
        res.status = a.status;
        if (!a.location.empty()) res.set_header("Location", a.location);
        // The providers below run after handle() has returned, so they share ownership of the
        // body. Its text has been moved out of `a`, so they must read it through `body`.
        auto body = std::make_shared<std::string>(std::move(a.body));
        const char* type = "application/octet-stream";
        switch (a.mode) {
        case Mode::Whole:
            res.set_content(*body, type);
            break;
        case Mode::NoLength:
            res.set_chunked_content_provider(type,
                                             [body, a, g, this](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= body->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // Here a stallAfter of 0 means no stall. Returning
                                                 // false after the wait drops the connection without
                                                 // the closing chunk, so the client sees a broken
                                                 // transfer and not a finished one. A stallAfter at
                                                 // or beyond the body's size has no effect, since the
                                                 // end is tested first.
                                                 if (a.stallAfter > 0 && offset >= a.stallAfter) {
                                                     waitReleased(g, std::chrono::seconds(20));
                                                     return false;
                                                 }
                                                 std::size_t n = std::min(a.blockSize, body->size() - offset);
                                                 // Clips the block so that the stall begins at the
                                                 // exact byte: with blockSize 4 and stallAfter 10 the
                                                 // blocks are 4, 4 and 2 bytes.
                                                 if (a.stallAfter > 0) n = std::min(n, a.stallAfter - offset);
                                                 return sink.write(body->data() + offset, n);
                                             });
            break;
        case Mode::Stall:
            res.set_content_provider(
                body->size(), type,
                [body, a, g, this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The full length has been announced, but no more than stallAfter bytes are
                    // sent, so the client keeps expecting the rest. With 0 the stall comes before
                    // the first body byte. stallAfter must not exceed the body's size, because
                    // this write is not clipped to it.
                    if (offset < a.stallAfter)
                        return sink.write(body->data() + offset, a.stallAfter - offset);
                    waitReleased(g, std::chrono::seconds(20));
                    return false;
                });
            break;
        case Mode::Trickle:
            res.set_content_provider(
                body->size(), type,
                [body, a, g, this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The wait doubles as the pause before each block: running out of time means
                    // send, being released means break off. A body of 10 bytes with blockSize 4
                    // takes three pauses and goes out as 4, 4 and 2 bytes.
                    if (waitReleased(g, a.blockDelay)) return false;
                    const std::size_t n = std::min(a.blockSize, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
            break;
        }
    }
};

HttpsTestServer::HttpsTestServer(const QString& dir, bool untrusted) : d(std::make_unique<Impl>()) {
    d->dir = dir;
    d->untrusted = untrusted;
}

HttpsTestServer::~HttpsTestServer() {
    // Stalled bodies are released first, or the join below could wait up to 20 seconds for them.
    // The thread has to be joined before the members it uses are destroyed.
    releaseStalls();
    if (d->server) d->server->stop();
    if (d->listener.joinable()) d->listener.join();
}

bool HttpsTestServer::start() {
    Key caKey = newKey(), otherKey = newKey(), serverKey = newKey();
    if (!caKey || !otherKey || !serverKey) {
        d->error = QStringLiteral("cannot make test keys");
        return false;
    }
    Cert ca = newCert(caKey.get(), "Vantorly Test CA", nullptr, nullptr);
    Cert other = newCert(otherKey.get(), "Untrusted Test CA", nullptr, nullptr);
    if (!ca || !other) {
        d->error = QStringLiteral("cannot make test CA certificates");
        return false;
    }
    // The CA file holds the first CA in both cases. In untrusted mode the server certificate is
    // signed by the other one, so a client that trusts the file finds no valid chain.
    X509* issuer = d->untrusted ? other.get() : ca.get();
    EVP_PKEY* issuerKey = d->untrusted ? otherKey.get() : caKey.get();
    Cert cert = newCert(serverKey.get(), "127.0.0.1", issuer, issuerKey);
    if (!cert || !writePem(ca.get(), caFile())) {
        d->error = QStringLiteral("cannot make or write the test certificates");
        return false;
    }
    d->server = std::make_unique<httplib::SSLServer>(cert.get(), serverKey.get());
    if (!d->server->is_valid()) {
        d->error = QStringLiteral("the TLS server could not be set up");
        return false;
    }
    d->server->Get(R"(/.*)",
                   [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); });
    // Binding happens before the thread starts, so port() is known when start() returns and a
    // failure can still be reported to the caller.
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0) {
        d->error = QStringLiteral("no free loopback port");
        return false;
    }
    d->listener = std::thread([this] { d->server->listen_after_bind(); });
    return true;
}

int HttpsTestServer::port() const { return d->port; }
QString HttpsTestServer::error() const { return d->error; }
QString HttpsTestServer::caFile() const { return d->dir + QStringLiteral("/test-ca.pem"); }

void HttpsTestServer::setAnswer(const std::string& path, Answer answer) {
    std::lock_guard lock(d->mutex);
    d->answers[path] = std::move(answer);
}

// Resets the hit counts as well, but leaves the generation alone, so bodies already stalling go on
// waiting.
void HttpsTestServer::clearAnswers() {
    std::lock_guard lock(d->mutex);
    d->answers.clear();
    d->hits.clear();
}

int HttpsTestServer::hits(const std::string& path) const {
    std::lock_guard lock(d->mutex);
    // Uses find() because operator[] would insert an entry and is not available on a const map; a
    // path not requested yet gives 0.
    auto it = d->hits.find(path);
    return it == d->hits.end() ? 0 : it->second;
}

void HttpsTestServer::releaseStalls() {
    {
        std::lock_guard lock(d->mutex);
        // Raised under the mutex so that a waiter cannot miss the change between testing its
        // predicate and going to sleep. Requests that arrive later read the new value and stall
        // until the next release.
        ++d->generation;
    }
    d->wake.notify_all();
}

TestSigningKey::TestSigningKey() {
    // sodium_init() returns 1 when the library is already set up, so only a negative result is a
    // failure. Each object gets a fresh random key pair.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_, secret_);
}

namespace {
std::string base64(const unsigned char* data, std::size_t size) {
    // The length includes the closing NUL, where the string built below ends: 32 bytes need 45
    // characters of space and give 44 of text.
    std::vector<char> out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    return std::string(out.data());
}
} // namespace

std::string TestSigningKey::publicKeyBase64() const { return base64(public_, sizeof public_); }

std::string TestSigningKey::sign(const std::string& message) const {
    unsigned char signature[crypto_sign_BYTES];
    // Detached means that the result holds the signature without the message, so a verifier needs
    // both. The length output is null because the size is fixed at crypto_sign_BYTES.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_);
    return base64(signature, sizeof signature);
}

} // namespace vantorly::testing
