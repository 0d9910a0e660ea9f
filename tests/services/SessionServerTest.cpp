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
// QByteArray's toHex writes lowercase digits, so a text yields one fixed 32-character string. The
// demo data is seeded with this same helper, which is why the hashes the tests log in with match
// the stored ones.
std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Gives each test its own server, database file and folder, so documents or log entries written by
// one test are not seen by another. The tests build their Session themselves from port_.
class SessionServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes running at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("vantorly-session-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        server::ServerConfig config;
        config.dbPath = (dir_ / "db.sqlite").string();
        // Port 0 leaves the choice to the system, so the config never holds the real port; only
        // the value start() returns does.
        config.port = 0;
        server_ = std::make_unique<server::Server>(config);
        // Seeded before start(), so the first request already finds the users, jobs and stock.
        server::fillDemoData(server_->services(), md5Hex("demo-pass"));
        port_ = server_->start();
    }
    void TearDown() override {
        // GoogleTest tears down after a SetUp that threw, before the server existed.
        if (server_) server_->stop();
        // The server object goes before its folder, so the database is not deleted under a live
        // server.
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
    ASSERT_TRUE(session.Authenticate("admin", md5Hex("demo-pass")));
    // The name is given in capitals and the stored "admin" is expected back: the lookup ignores
    // case. The answer is written into the user object the session already holds after Connect.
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
    // An empty ID list is a valid question with an empty answer: the call succeeds and must not be
    // read as "items of all jobs".
    TOrmJobItemObjArray none;
    EXPECT_TRUE(session.JobItemService->ListJobItems({}, none));
    EXPECT_TRUE(none.empty());

    TOrmUser wrong;
    // A wrong password is an ordinary false, not an exception; exceptions are kept for calls that
    // could not be carried out.
    EXPECT_FALSE(session.UserService->GetUser("admin", md5Hex("wrong"), wrong));
    session.Disconnect();
    EXPECT_FALSE(session.isConnected());
}

TEST_F(SessionServerTest, CallsAfterTheServerStopsRaiseAnError) {
    Session session(Endpoint{"127.0.0.1", port_});
    ASSERT_TRUE(session.Connect());
    // The session still holds its handles, so the next call gets as far as the transport. TearDown
    // stops this server once more, so a second stop() has to be harmless.
    server_->stop();
    TOrmJobObjArray jobs;
    const std::string where = "127.0.0.1:" + std::to_string(port_);
    ::testing::internal::CaptureStderr();
    try {
        session.JobService->ListJobsByStatus(TJobStatusSet{jsActive}, jobs);
        ADD_FAILURE() << "a call to a stopped server must raise";
    } catch (const UnreachableError& e) {
        // The user reads where; which call and why is for the log.
        EXPECT_EQ(std::string(e.what()), "Server not reachable at " + where);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The text ends at the opening bracket because the transport's reason follows there and is not
    // fixed by this test.
    EXPECT_NE(log.find("JobService.ListJobsByStatus: server not reachable at " + where + " ("),
              std::string::npos)
        << log;
}

// A request above the server's body limit: 413, whose answer names no limit.
TEST_F(SessionServerTest, RequestAboveTheServersLimitIsSaidAsSuch) {
    // Replaces the fixture's server. The new object is built before the assignment destroys the
    // old one, hence the separate database file.
    server_->stop();
    server::ServerConfig config;
    config.dbPath = (dir_ / "small.sqlite").string();
    config.port = 0;
    // 1,048,576 bytes. The content below has 3 << 20 = 3,145,728, so the request is above the
    // limit whatever its encoding adds.
    config.maxDocumentBytes = std::size_t(1) << 20;
    server_ = std::make_unique<server::Server>(config);
    server::fillDemoData(server_->services(), md5Hex("demo-pass"));
    // The new server has a port of its own; a session built from the earlier value would miss it.
    port_ = server_->start();
    Session session(Endpoint{"127.0.0.1", port_});
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(session.Authenticate("thandi", md5Hex("demo-pass")));
    TOrmStockObjArray stock;
    ASSERT_TRUE(session.StockService->ListStock({ssActive}, stAll, stock));
    ASSERT_FALSE(stock.empty());
    TOrmStockDoc doc;
    doc.StockID = stock[0].ID;
    doc.FileName = "big.bin";
    const std::string content(3 << 20, 'x');
    doc.FileSize = std::int64_t(content.size());
    ::testing::internal::CaptureStderr();
    try {
        session.StockDocService->SaveDoc(doc, RawBlob{content});
        ADD_FAILURE() << "a body above the limit must raise";
    } catch (const TooLargeError& e) {
        EXPECT_EQ(std::string(e.what()), TooLargeError::Message);
    } catch (const std::exception& e) {
        // Reports any other exception here instead of letting it leave the test, so the capture of
        // stderr is still ended below.
        ADD_FAILURE() << "raised " << e.what();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("StockDocService.SaveDoc failed: HTTP 413"), std::string::npos) << log;
}

// The transport reports the bytes of a large upload and of its download up to
// their whole sizes, and the content arrives unchanged; without a callback
// nothing is reported.
TEST_F(SessionServerTest, TransportReportsProgressOfLargeCalls) {
    Session session(Endpoint{"127.0.0.1", port_});
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(session.Authenticate("thandi", md5Hex("demo-pass")));
    TOrmStockObjArray stock;
    ASSERT_TRUE(session.StockService->ListStock({ssActive}, stAll, stock));
    ASSERT_FALSE(stock.empty());

    struct Report {
        bool sending;
        std::uint64_t done, total;
    };
    std::vector<Report> reports;
    // The callback appends to the local vector, so reports of every later call pile up there until
    // it is cleared.
    session.ServerConnection->setProgress([&](bool sending, std::uint64_t done, std::uint64_t total) {
        reports.push_back({sending, done, total});
    });

    std::string content(3 << 20, '\0');
    // The fixed seed gives the same bytes on each run. Random bytes hardly compress, so the
    // transfer stays large, and they include zeros and invalid UTF-8, which must survive the round
    // trip.
    std::mt19937 random(7);
    for (char& c : content)
        c = char(random());
    TOrmStockDoc doc;
    doc.StockID = stock[0].ID;
    doc.FileName = "big.bin";
    doc.FileSize = std::int64_t(content.size());
    ASSERT_TRUE(session.StockDocService->SaveDoc(doc, RawBlob{content}));
    std::vector<Report> sent;
    for (const Report& r : reports)
        if (r.sending) sent.push_back(r);
    ASSERT_GE(sent.size(), 3u); // blocks of 1 MiB of a 4 MiB body
    EXPECT_EQ(sent.back().done, sent.back().total);
    // 3,145,728 * 4 / 3 = 4,194,304 bytes for the encoded content alone; the rest of the JSON
    // request makes the total strictly larger.
    EXPECT_GT(sent.back().total, content.size() * 4 / 3);

    TOrmStockDocObjArray docs;
    ASSERT_TRUE(session.StockDocService->ListDocs({stock[0].ID}, docs));
    ASSERT_FALSE(docs.empty());
    // Drops the reports of the upload and of ListDocs, so what follows belongs to the download
    // only.
    reports.clear();
    RawBlob back;
    ASSERT_TRUE(session.StockDocService->GetDoc(docs.back().ID, back));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(back.bytes == content);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().sending);
    EXPECT_EQ(reports.back().done, reports.back().total);
    EXPECT_GT(reports.back().total, content.size() * 4 / 3);

    // An empty function switches reporting off; the same download is then repeated and must leave
    // the vector empty.
    session.ServerConnection->setProgress({});
    reports.clear();
    ASSERT_TRUE(session.StockDocService->GetDoc(docs.back().ID, back));
    EXPECT_TRUE(reports.empty());
}
