#pragma once
// An HTTPS server on a free loopback port for the online update's tests, with
// certificates made at test time: a test CA (its PEM file is what the client
// is told to trust) and a server certificate for 127.0.0.1 and localhost
// signed by it, or by a second CA nobody trusts. Answers are set per path.
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace vantorly::testing {

class HttpsTestServer {
public:
    enum class Mode {
        Whole,    // the body with its content-length
        NoLength, // the body in chunks, no content-length
        Stall,    // content-length of the whole body, then only `stallAfter` bytes and silence
        Trickle,  // content-length, then `blockSize` bytes every `blockDelay`
    };
    struct Answer {
        int status = 200;
        std::string body;
        Mode mode = Mode::Whole;
        std::size_t stallAfter = 0;
        std::size_t blockSize = 1024;
        std::chrono::milliseconds blockDelay{20};
        std::string location; // a Location header (redirects)

        static Answer Body(int status, std::string body) {
            Answer a;
            a.status = status;
            a.body = std::move(body);
            return a;
        }
    };

    // Certificates go into `dir`. With `untrusted`, the server's certificate
    // comes from a CA other than the one caFile() holds.
    explicit HttpsTestServer(const QString& dir, bool untrusted = false);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // False with error() set when the certificates or the socket fail.
    bool start();
    int port() const;
    QString error() const;
    // The PEM file of the trusted test CA.
    QString caFile() const;

    // Unknown paths answer 404.
    void setAnswer(const std::string& path, Answer answer);
    void clearAnswers();
    // Requests seen for a path since the last clearAnswers().
    int hits(const std::string& path) const;
    // Ends every stalled answer (the connection closes).
    void releaseStalls();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A fresh Ed25519 key pair and detached signatures, base64 as the release
// information carries them.
struct TestSigningKey {
    TestSigningKey();
    std::string publicKeyBase64() const;
    std::string sign(const std::string& message) const;

private:
    unsigned char public_[32];
    unsigned char secret_[64];
};

} // namespace vantorly::testing
