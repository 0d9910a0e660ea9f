// Texts no database keeps as sent, and database failures, as the caller sees
// them: a text holding U+0000 is refused the same way on both engines (406
// for a call, the login's own 400) and changes nothing; a failing database
// answers with a reference to the server's log, never with its own message
// or the SQL it ran.
#include "ServerFixture.h"

#include <regex>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// Words of the engines' messages and of our SQL that must never reach an answer.
bool carriesDatabaseText(const std::string& body) {
    for (const char* word :
         {"SELECT", "INSERT", "UPDATE ", "FROM", "WHERE", "\\\"Client\\\"", "\\\"User\\\"", "sqlite",
          "SQLite", "relation", "no such table", "invalid byte sequence", "ERROR:", "0x00"})
        if (body.find(word) != std::string::npos) return true;
    return false;
}

// The reference of an answer's "Message", e.g. "DB-1a2b3c4d".
std::string referenceIn(const std::string& text) {
    std::smatch m;
    static const std::regex ref("DB-[0-9a-f]{8}");
    return std::regex_search(text, m, ref) ? m.str() : std::string();
}

} // namespace

class TextInputTest : public ServerTest {
protected:
    httplib::Result login(const std::string& body) {
        return http->Post("/vantorly/login", body, "application/json");
    }
};

// Every kind of text input: a record field of a create, a text parameter of a
// batch edit, a document's file name, the old name of a rename, the user
// name of a lookup. PostgreSQL refused these with a 500 carrying its message
// and SQLite stored them.
TEST_P(TextInputTest, NulCharacterIsRefusedAndChangesNothing) {
    TOrmStock s;
    s.Descr = "kept";
    const TID stock = api->stock.CreateStock(s);
    TOrmJob j;
    const TID job = api->job.CreateJob(j);
    TOrmBin bin;
    bin.Bin = "A-01";
    bin.ID = api->bin.CreateBin(bin);
    const std::string ids = "[" + std::to_string(stock) + "]";

    const std::pair<const char*, std::string> calls[] = {
        {"ClientService.CreateClient", R"([{"Surname":"Dla\u0000mini","IsActive":true}])"},
        {"StockService.UpdateField", "[" + ids + R"(,"Descr","x\u0000y","admin"])"},
        {"StockService.UpdateNotes", "[" + ids + R"(,"\u0000","admin"])"},
        {"StockService.UpdateField", "[" + ids + R"(,"Descr","x","ad\u0000min"])"},
        {"JobDocService.SaveDoc",
         "[{\"JobID\":" + std::to_string(job) + R"(,"FileName":"card\u0000.txt","FileExt":".txt"},"aGk="])"},
        {"BinService.UpdateBin",
         R"(["A-01\u0000",{"RowID":)" + std::to_string(bin.ID) + R"(,"Bin":"B-02"}])"},
        {"UserService.GetUser", R"(["ad\u0000min","0123456789abcdef0123456789abcdef",{}])"},
    };
    for (const auto& [path, body] : calls) {
        auto res = post(path, body);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 406) << path << " " << res->body;
        EXPECT_NE(res->body.find("U+0000"), std::string::npos) << path << " " << res->body;
        EXPECT_FALSE(carriesDatabaseText(res->body)) << path << " " << res->body;
    }

    TOrmClientObjArray clients;
    EXPECT_TRUE(api->client.ListClients(false, clients));
    EXPECT_TRUE(clients.empty());
    TOrmStock after;
    EXPECT_TRUE(api->stock.ReadStock(stock, after));
    EXPECT_EQ(after.Descr, "kept");
    EXPECT_EQ(after.Notes, "");
    TOrmJobDocObjArray docs;
    EXPECT_TRUE(api->jobDoc.ListDocs({job}, docs));
    EXPECT_TRUE(docs.empty());
    TOrmBinObjArray bins;
    EXPECT_TRUE(api->bin.ListBins(false, bins));
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(bins[0].Bin, "A-01");

    // The login endpoint answers with its own 400, and opens no session.
    for (const char* body : {R"({"UserName":"ad\u0000min","UserPass":"0123456789abcdef0123456789abcdef"})",
                             R"({"UserName":"admin","UserPass":"0123456789abcdef\u00000123456789abcde"})"}) {
        auto res = login(body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_NE(res->body.find("A login is"), std::string::npos) << res->body;
        EXPECT_EQ(res->body.find("Token"), std::string::npos) << res->body;
        EXPECT_FALSE(carriesDatabaseText(res->body)) << res->body;
    }

    // Texts without it still go through, other control characters included.
    TOrmClient c;
    c.Surname = "Dla\tmini\x01";
    EXPECT_GT(api->client.CreateClient(c), 0);
}

// A failing database (a table gone) answers 500 in the framework's form with
// a generic text and a reference; the server's log has the reference with the
// database's message, on one line.
TEST_P(TextInputTest, DatabaseFailureAnswersWithAReferenceOnly) {
    db->exec("DROP TABLE \"Client\"");
    db->exec("DROP TABLE \"User\"");
    ::testing::internal::CaptureStderr();
    auto call = post("ClientService.CreateClient", R"([{"Surname":"Botha"}])");
    auto signIn = login(R"({"UserName":"admin","UserPass":"0123456789abcdef0123456789abcdef"})");
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(call);
    ASSERT_TRUE(signIn);
    for (const httplib::Result* res : {&call, &signIn}) {
        const std::string& body = (*res)->body;
        EXPECT_EQ((*res)->status, 500) << body;
        EXPECT_EQ(body.rfind("{\r\n\"errorCode\":500,\r\n\"error\":\r\n{\"EDatabaseError\":", 0), 0u) << body;
        EXPECT_FALSE(carriesDatabaseText(body)) << body;
        const std::string ref = referenceIn(body);
        ASSERT_FALSE(ref.empty()) << body;
        const auto at = log.find("[" + ref + "]");
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line =
            log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at) - 1);
        EXPECT_NE(line.find(db->postgres() ? "does not exist" : "no such table"), std::string::npos) << line;
    }
    EXPECT_NE(referenceIn(call->body), referenceIn(signIn->body));
}

VANTORLY_ON_EVERY_ENGINE(TextInputTest);
