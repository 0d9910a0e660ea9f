// The client's session over HTTPS against the server with a certificate made
// at test time: the certificate checked against the extra CA file (or the
// system's store), the host name checked, a wrong certificate refused before
// anything is sent.
#include "Demo.h"
#include "Passwords.h"
#include "ServerFixture.h"
#include "Session.h"

#include <cstdlib>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// Runs the client's Session against a server that listens with a certificate made for the test,
// and checks how endpoint text is parsed. The fixture writes the key and certificate with the
// openssl tool, starts a server on them with one administrator, and keeps the port it was given.
// The certificate is self-signed, so the same file is the server's identity and the client's CA
// file. Each test picks a host name and a CA file through https() and so decides what the client
// trusts and which name it expects.
void makeCertificate(const std::string& certFile, const std::string& keyFile) {
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        keyFile + "' -out '" + certFile + "' 2>/dev/null";
    // Needs the openssl program on the path. Its messages are discarded, so the exit status is the
    // only sign of failure.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace

TEST(EndpointTest, SchemeAndAddress) {
    struct C {
        std::string text;
        bool ok, tls;
        std::string host;
        int port;
    };
    // Without a port the default 22222 applies, also to https, and without a scheme the endpoint
    // is plain HTTP. A path, another scheme, port 0 or a missing host refuses the whole text.
    for (const C& c : {C{"https://shop.example:8443", true, true, "shop.example", 8443},
                       C{"https://10.0.0.5", true, true, "10.0.0.5", 22222},
                       C{"http://10.0.0.5:80", true, false, "10.0.0.5", 80},
                       C{"10.0.0.5:1234", true, false, "10.0.0.5", 1234}, C{"https://", false, false, "", 0},
                       C{"https://a/b", false, false, "", 0}, C{"ftp://a:1", false, false, "", 0},
                       C{"https://a:0", false, false, "", 0}}) {
        SCOPED_TRACE(c.text);
        auto e = services::Endpoint::parse(c.text);
        ASSERT_EQ(bool(e), c.ok);
        // A refused text leaves e empty, so the field checks below must not dereference it.
        if (!c.ok) continue;
        EXPECT_EQ(e->tls, c.tls);
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->port, c.port);
    }
    services::Endpoint e{"h", 1, true, {}};
    EXPECT_EQ(e.text(), "https://h:1");
}

class TlsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::initPasswords();
        dir = freshTempDir("tls-client");
        cert = (dir / "cert.pem").string();
        key = (dir / "key.pem").string();
        makeCertificate(cert, key);
        server::ServerConfig c;
        c.dbPath = (dir / "tls.db").string();
        // Port 0 lets the system choose a free one; start() returns the number that https() then
        // uses.
        c.port = 0;
        c.tlsCertFile = cert;
        c.tlsKeyFile = key;
        srv = std::make_unique<server::Server>(c);
        server::createFirstAdministrator(srv->services(), digestOf("tls-pw"));
        port = srv->start();
    }
    void TearDown() override {
        // The server goes before the folder, because its database lives in there.
        srv.reset();
        std::filesystem::remove_all(dir);
    }
    services::Endpoint https(const std::string& host, const std::string& caFile) {
        services::Endpoint e;
        e.host = host;
        e.port = port;
        e.tls = true;
        e.caFile = caFile;
        return e;
    }
    std::filesystem::path dir;
    std::string cert, key;
    std::unique_ptr<server::Server> srv;
    int port = 0;
};

TEST_F(TlsClientTest, LogsInAndCallsOverHttps) {
    services::Session session(https("127.0.0.1", cert));
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(session.Authenticate("admin", digestOf("tls-pw")));
    ASSERT_TRUE(session.UserService->GetUser("admin", digestOf("tls-pw"), *session.CurrentUser));
    EXPECT_EQ(session.CurrentUser->Role, "Administrator");
    TOrmClient c;
    EXPECT_GT(session.ClientService->CreateClient(c), 0);
    // A wrong password is an ordinary false, while the certificate failures of the next test are
    // exceptions.
    EXPECT_FALSE(session.Authenticate("admin", digestOf("wrong")));
    session.Disconnect();
}

// Refused before the contract check is answered: a certificate the client
// does not trust, a name the certificate does not carry, an unreadable CA
// file; and a plain-HTTP client gets no answer from the HTTPS server.
TEST_F(TlsClientTest, RefusesAnUntrustedOrMismatchedCertificate) {
    const std::string other = (dir / "other.pem").string(), otherKey = (dir / "other-key.pem").string();
    makeCertificate(other, otherKey);
    struct C {
        const char* what;
        services::Endpoint endpoint;
        std::string message;
    };
    // The server shows the same certificate throughout; only the client's endpoint changes, so
    // each message comes from the client's own settings.
    const std::vector<C> cases = {
        {"another certificate", https("127.0.0.1", other), "self-signed certificate"},
        {"the system's store alone", https("127.0.0.1", ""), "self-signed certificate"},
        {"a name the certificate lacks", https("localhost", cert), "its name is not localhost"},
        {"plain HTTP", services::Endpoint{"127.0.0.1", port, false, {}}, "Server not reachable"},
        {"an unreadable CA file", https("127.0.0.1", (dir / "none.pem").string()), "could not be read"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        services::Session session(c.endpoint);
        try {
            session.Connect();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "connected";
        } catch (const services::CallError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        session.Disconnect();
    }
    // The same checks on a raw login: nothing reaches the server.
    services::HttpTransport t(https("127.0.0.1", other), std::chrono::seconds(5));
    // No Connect comes first here, so the login call itself has to raise the certificate error.
    EXPECT_THROW(t.authenticate("admin", digestOf("tls-pw")), services::CertificateError);
}
