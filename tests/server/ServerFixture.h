#pragma once
// An in-process server on a free loopback port over a fresh database, with
// typed remote proxies (the client's own transport) and a raw HTTP client.
#include "HttpTransport.h"
#include "RemoteServices.h"
#include "Server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::testing {

std::filesystem::path freshTempDir(const std::string& stem);

struct Remotes {
    explicit Remotes(int port);
    std::shared_ptr<services::HttpTransport> transport;
    services::RemoteStockService stock;
    services::RemoteBinService bin;
    services::RemoteSupplierService supplier;
    services::RemoteJobService job;
    services::RemoteJobDocService jobDoc;
    services::RemoteJobItemService jobItem;
    services::RemoteStockDocService stockDoc;
    services::RemoteUserLogsService userLogs;
    services::RemoteClientService client;
    services::RemoteSiteService site;
    services::RemoteSiteDocService siteDoc;
    services::RemoteSiteItemService siteItem;
    services::RemoteUserService user;
    services::RemoteStockLedgerService ledger;
};

// The storage engines the server tests run on: SQLite always, PostgreSQL when
// installed (a throwaway cluster of the test program's own).
std::vector<std::string> engines();
std::string engineName(const ::testing::TestParamInfo<std::string>& info);

// Every suite on the server fixture runs once per engine.
#define VANTORLY_ON_EVERY_ENGINE(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::vantorly::testing::engines()),            \
                             ::vantorly::testing::engineName)

// A database for one test: a file in a fresh folder, or a fresh PostgreSQL
// database (dropped again by the destructor).
struct TestDatabase {
    TestDatabase(const std::string& engine, const std::filesystem::path& dir,
                 const std::string& file = "test.db");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    bool postgres() const { return isPostgres; }
    // Runs SQL of our own on it (to break or inspect it from outside the server).
    void exec(const std::string& sql) const;
    // The first column of the first row of a query, as text ("" for none).
    std::string queryText(const std::string& sql) const;

    bool isPostgres = false;
    std::string dbArgument; // the --db text: a path or a postgresql:// URL
};

class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Stops the server and starts a new one on the same database file.
    void restart();
    virtual server::ServerConfig config();
    // A server on config() with fresh clients of both kinds.
    void startServer();

    // A raw POST to /root/<path>; the client sends no Accept-Encoding.
    httplib::Result post(const std::string& path, const std::string& body,
                         const httplib::Headers& headers = {});

    std::filesystem::path dir;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<Remotes> api;
    std::unique_ptr<httplib::Client> http;
};

// The MD5 hex digest the client sends for a password.
std::string digestOf(const std::string& password);

} // namespace vantorly::testing
