// The session against the real reference server, in process on a free port.
#include "Demo.h"
#include "Server.h"
#include "Session.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace vantorly;
using namespace vantorly::services;

namespace {
std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

class SessionServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vantorly-session-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        server::ServerConfig config;
        config.dbPath = (dir_ / "db.sqlite").string();
        config.port = 0;
        server_ = std::make_unique<server::Server>(config);
        server::fillDemoData(server_->services(), md5Hex("demo-pass"));
        port_ = server_->start();
    }
    void TearDown() override {
        // GoogleTest tears down after a SetUp that threw, before the server existed.
        if (server_) server_->stop();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<server::Server> server_;
    int port_ = 0;
};
} // namespace

TEST_F(SessionServerTest, LogsInListsAndDisconnects) {
    Session session(Endpoint{"127.0.0.1", port_});
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(session.UserService->GetUser("ADMIN", md5Hex("demo-pass"), *session.CurrentUser));
    EXPECT_EQ(session.CurrentUser->UserName, "admin");
    EXPECT_EQ(session.CurrentUser->Role, "Administrator");
    EXPECT_GT(session.CurrentUser->ID, 0);
    EXPECT_EQ(session.CurrentUser->UserPass, ""); // never sent back

    TOrmUserLogs entry;
    entry.UserName = session.CurrentUser->UserName;
    entry.ClientVer = "1.1.94.0";
    EXPECT_GT(session.UserLogsService->CreateEntry(entry), 0);

    TOrmJobObjArray jobs;
    ASSERT_TRUE(session.JobService->ListJobsByStatus(TJobStatusSet::all(), jobs));
    EXPECT_FALSE(jobs.empty());
    TIDDynArray ids;
    for (const auto& j : jobs)
        ids.push_back(j.ID);
    TOrmJobItemObjArray items;
    EXPECT_TRUE(session.JobItemService->ListJobItems(ids, items));
    TOrmJobItemObjArray none;
    EXPECT_TRUE(session.JobItemService->ListJobItems({}, none));
    EXPECT_TRUE(none.empty());

    TOrmUser wrong;
    EXPECT_FALSE(session.UserService->GetUser("admin", md5Hex("wrong"), wrong));
    session.Disconnect();
    EXPECT_FALSE(session.isConnected());
}

TEST_F(SessionServerTest, CallsAfterTheServerStopsRaiseAnError) {
    Session session(Endpoint{"127.0.0.1", port_});
    ASSERT_TRUE(session.Connect());
    server_->stop();
    TOrmJobObjArray jobs;
    try {
        session.JobService->ListJobsByStatus(TJobStatusSet{jsActive}, jobs);
        FAIL() << "a call to a stopped server must raise";
    } catch (const CallError& e) {
        EXPECT_NE(std::string(e.what()).find("JobService.ListJobsByStatus: server not reachable"),
                  std::string::npos)
            << e.what();
    }
}
