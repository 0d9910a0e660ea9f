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
};

class ServerTest : public ::testing::Test {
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
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<Remotes> api;
    std::unique_ptr<httplib::Client> http;
};

// The MD5 hex digest the client sends for a password.
std::string digestOf(const std::string& password);

} // namespace vantorly::testing
