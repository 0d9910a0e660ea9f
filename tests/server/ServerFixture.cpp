#include "ServerFixture.h"

#include "Passwords.h"

#include <atomic>
#include <unistd.h>

namespace vantorly::testing {

std::filesystem::path freshTempDir(const std::string& stem) {
    static std::atomic<int> counter{0};
    auto p = std::filesystem::temp_directory_path() /
             ("vantorly-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

Remotes::Remotes(int port)
    : transport(std::make_shared<services::HttpTransport>(services::Endpoint{"127.0.0.1", port})),
      stock(transport), bin(transport), supplier(transport), job(transport), jobDoc(transport),
      jobItem(transport), stockDoc(transport), userLogs(transport), client(transport), site(transport),
      siteDoc(transport), siteItem(transport), user(transport) {}

server::ServerConfig ServerTest::config() {
    server::ServerConfig c;
    c.dbPath = (dir / "test.db").string();
    c.port = 0;
    c.workers = 48;
    return c;
}

void ServerTest::SetUp() {
    server::initPasswords();
    dir = freshTempDir("server");
    startServer();
}

void ServerTest::startServer() {
    srv = std::make_unique<server::Server>(config());
    srv->start();
    api = std::make_unique<Remotes>(srv->port());
    http = std::make_unique<httplib::Client>("127.0.0.1", srv->port());
    http->set_keep_alive(true);
    http->set_decompress(false);
    http->set_tcp_nodelay(true);
}

void ServerTest::TearDown() {
    http.reset();
    api.reset();
    srv.reset();
    std::filesystem::remove_all(dir);
}

void ServerTest::restart() {
    http.reset();
    api.reset();
    srv.reset();
    startServer();
}

httplib::Result ServerTest::post(const std::string& path, const std::string& body,
                                 const httplib::Headers& headers) {
    return http->Post(("/root/" + path).c_str(), headers, body, "application/json");
}

std::string digestOf(const std::string& password) { return server::passwordDigest(password); }

} // namespace vantorly::testing
