// What a real framework client sends, in order, on one kept-alive connection,
// against a fresh demo server: every answer is 200 (the capture's forced 500
// of ReadJob(-42) included) with the captured number of result elements of
// the same JSON kinds. A RawBlob may be a string or null; Boolean and ID
// values may differ, since the demo data is not the capture's.
#include "Captures.h"
#include "Demo.h"
#include "Passwords.h"
#include "ServerFixture.h"

#include "Json.h"

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// The kinds of the elements of {"result":[...]}, or of a top-level array.
std::vector<std::string> resultKinds(std::string body) {
    std::vector<std::string> kinds;
    wire::JsonReader r(body);
    wire::JsonToken t = r.next();
    if (t == wire::JsonToken::StartObject) {
        while (r.next() == wire::JsonToken::Key && r.text() != "result")
            r.skipValue();
        if (r.next() != wire::JsonToken::StartArray) return {"<no result array>"};
    } else if (t != wire::JsonToken::StartArray) {
        return {"<not JSON>"};
    }
    while (r.peek() != wire::JsonToken::EndArray) {
        switch (r.peek()) {
        case wire::JsonToken::True:
        case wire::JsonToken::False:
            kinds.push_back("boolean");
            break;
        case wire::JsonToken::Null:
            kinds.push_back("null");
            break;
        case wire::JsonToken::String:
            kinds.push_back("string");
            break;
        case wire::JsonToken::Number:
            kinds.push_back("number");
            break;
        case wire::JsonToken::StartObject:
            kinds.push_back("object");
            break;
        default:
            kinds.push_back("array");
            break;
        }
        r.skipValue();
    }
    return kinds;
}

bool blobKinds(const std::string& a, const std::string& b) {
    return (a == "string" || a == "null") && (b == "string" || b == "null");
}

} // namespace

class ReplayTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayTest, FullRunOfAFrameworkClientAgainstTheDemoServer) {
    server::initPasswords();
    auto dir = freshTempDir("replay");
    auto db = std::make_unique<TestDatabase>(GetParam(), dir, "demo.db");
    server::ServerConfig cfg;
    cfg.dbPath = db->dbArgument;
    cfg.port = 0;
    // A framework client cannot open our sessions: the replay runs as --no-auth.
    cfg.auth.required = false;
    auto srv = std::make_unique<server::Server>(cfg);
    server::createFirstAdministrator(srv->services(), digestOf("admin"));
    server::fillDemoData(srv->services(), digestOf("admin"));
    int port = srv->start();

    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_decompress(false);
    int replayed = 0;
    for (const Exchange& x : readCaptureExchanges(captureDir() + "/full-run.txt")) {
        const HttpMessage& rq = x.request;
        ASSERT_FALSE(rq.escaped);
        SCOPED_TRACE("#" + std::to_string(rq.index) + " " + rq.method() + " " + rq.path());
        httplib::Headers headers;
        for (const auto& [k, v] : rq.headers)
            if (k != "Host" && k != "Content-Length" && k != "Connection") headers.emplace(k, v);
        auto res = rq.method() == "GET" ? http.Get(rq.path().c_str(), headers)
                                        : http.Post(rq.path().c_str(), headers, rq.body, "application/json");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        ++replayed;
        EXPECT_EQ(res->status, 200) << res->body.substr(0, 300);
        if (rq.path() == "/root/timestamp") {
            EXPECT_FALSE(res->body.empty());
            continue;
        }
        if (rq.path() == "/root/stat/soa") {
            // The list names the stock ledger's service after the thirteen of the capture.
            const std::string ledger = ",\"StockLedgerService\",\"1\",1]";
            ASSERT_TRUE(res->body.ends_with(ledger)) << res->body;
            res->body.replace(res->body.size() - ledger.size(), ledger.size(), "]");
        }
        std::vector<std::string> ours = resultKinds(res->body);
        std::vector<std::string> theirs;
        if (x.response.status() == 200) {
            theirs = resultKinds(quoteExtendedJsonKeys(x.response.body));
        } else {
            // The forced failure: ReadJob answers the empty record and false.
            EXPECT_EQ(rq.path(), "/root/JobService.ReadJob");
            theirs = {"object", "boolean"};
            EXPECT_TRUE(res->body.ends_with("},false]}")) << res->body;
        }
        ASSERT_EQ(ours.size(), theirs.size()) << res->body.substr(0, 300);
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_TRUE(ours[i] == theirs[i] || blobKinds(ours[i], theirs[i]))
                << "element " << i << ": " << ours[i] << " vs captured " << theirs[i];
    }
    EXPECT_EQ(replayed, 170);
    srv.reset();
    db.reset();
    std::filesystem::remove_all(dir);
}

VANTORLY_ON_EVERY_ENGINE(ReplayTest);
