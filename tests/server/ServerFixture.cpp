/*
 * Gives each server test its own temporary folder, database and in-process server, with clients on
 * that server's port. SetUp builds them in order of need: folder, database, server, then the typed
 * proxies and the raw client, which need the port the started server reports. TearDown releases
 * them in reverse. The test parameter names the engine, which decides whether TestDatabase works
 * through SQLite on a file or through libpq on a database of the shared cluster.
 */
#include "ServerFixture.h"

#include "Passwords.h"
#include "PgCluster.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <unistd.h>

namespace vantorly::testing {

// The counter is shared by all stems: in process 812 a first call with "server" ends in
// vantorly-server-812-0, a second with "replay" in vantorly-replay-812-1.
std::filesystem::path freshTempDir(const std::string& stem) {
    static std::atomic<int> counter{0};
    auto p = std::filesystem::temp_directory_path() /
             ("vantorly-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so an earlier run may have left a folder of this name with its
    // database still in it.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

std::vector<std::string> engines() {
    std::vector<std::string> e{"SQLite"};
    if (PgCluster::wanted()) e.push_back("PostgreSQL");
    return e;
}

std::string engineName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

TestDatabase::TestDatabase(const std::string& engine, const std::filesystem::path& dir,
                           const std::string& file) {
    // Any name but "PostgreSQL" means a file. Only its path is formed here; nothing is created
    // yet.
    if (engine != "PostgreSQL") {
        dbArgument = (dir / file).string();
        return;
    }
    PgCluster* cluster = PgCluster::shared();
    if (!cluster) throw std::runtime_error("PostgreSQL is installed but its test cluster did not start");
    isPostgres = true;
    dbArgument = cluster->createDatabase();
}

TestDatabase::~TestDatabase() {
    if (!isPostgres) return;
    // An exception leaving a destructor would end the whole test program, so a failed drop is only
    // printed.
    try {
        PgCluster::shared()->dropDatabase(dbArgument);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void TestDatabase::exec(const std::string& sql) const {
    if (isPostgres) return PgCluster::exec(dbArgument, sql);
    sqlite3* raw = nullptr;
    sqlite3_open(dbArgument.c_str(), &raw);
    // Waits up to five seconds for a lock the running server holds, instead of failing at once as
    // busy.
    sqlite3_busy_timeout(raw, 5000);
    char* err = nullptr;
    int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
    // Stays null when the SQL succeeds. The text is copied because it is freed before the throw.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(raw);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + msg);
}

std::string TestDatabase::queryText(const std::string& sql) const {
    std::string out;
    if (isPostgres) {
        PGconn* c = PQconnectdb(dbArgument.c_str());
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(c);
        return out;
    }
    sqlite3* raw = nullptr;
    sqlite3_open(dbArgument.c_str(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_stmt* st = nullptr;
    // No row, a failed prepare and SQL NULL all leave the result empty. The text belongs to the
    // statement, so it is copied before finalize.
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        if (auto t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
}

Remotes::Remotes(int port)
    : transport(std::make_shared<services::HttpTransport>(services::Endpoint{"127.0.0.1", port})),
      stock(transport), bin(transport), supplier(transport), job(transport), jobDoc(transport),
      jobItem(transport), stockDoc(transport), userLogs(transport), client(transport), site(transport),
      siteDoc(transport), siteItem(transport), user(transport), ledger(transport) {}

server::ServerConfig ServerTest::config() {
    server::ServerConfig c;
    c.dbPath = db->dbArgument;
    c.port = 0;
    c.workers = 48;
    // These tests hold the services' own rules, which --no-auth serves
    // unchanged: with sessions on, the server would put the session's user
    // into every name the calls send. Sessions and roles: AuthTest.cpp.
    c.auth.required = false;
    return c;
}

void ServerTest::SetUp() {
    server::initPasswords();
    dir = freshTempDir("server");
    db = std::make_unique<TestDatabase>(GetParam(), dir);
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
    db.reset();
    std::filesystem::remove_all(dir);
}

// The folder and database stay, so data outlives the restart. The old server is destroyed first,
// since startServer's assignment would otherwise build the new one beside it. Port 0 may give
// another port, hence new clients.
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
