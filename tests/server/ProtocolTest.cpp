// The HTTP protocol as a framework client meets it: exact answers of the
// infrastructure URIs, the framework's error answers for bad input, and the
// server serving on after each of them.
#include "ServerFixture.h"

#include "Compression.h"
#include "Endpoints.h"
#include "Gzip.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

// Whole body of a 400 answer, compared byte for byte, so the CRLF line ends and the missing
// indentation are part of what the test fixes.
const std::string InvalidUri = "{\r\n\"errorCode\":400,\r\n\"errorText\":\"Invalid URI\"\r\n}";
// Builds the 406 body in the same layout. The text goes in without JSON escaping, so it must hold
// no quotes or backslashes.
std::string notAcceptable(const std::string& text) {
    return "{\r\n\"errorCode\":406,\r\n\"errorText\":\"" + text + "\"\r\n}";
}

struct Case {
    const char* what;
    // "GET" sends a GET; any other text is sent as a POST. A GET row's body is never sent.
    const char* method;
    std::string path;
    std::string body;
    int status;
    std::string answer; // exact body; "*" = any
};

// Inflates exactly one gzip member in a single call. Inflating stops at the end of the first
// member, so if a second one followed, its data would be missing and the comparison with the plain
// body would fail. Errors come back as a marker text rather than an exception.
std::string gunzip(const std::string& z) {
    z_stream s{};
    // Window bits 15 plus 16 make zlib accept only the gzip wrapper; a zlib or raw deflate stream
    // fails here.
    inflateInit2(&s, 15 + 16);
    // Room for twentyfold expansion plus 1 KiB: 200 compressed bytes get 5024. Output that needs
    // more does not reach Z_STREAM_END and yields the marker.
    std::string out(z.size() * 20 + 1024, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = uInt(z.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    int rc = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : std::string("<gunzip failed>");
}

// A raw TCP connection to the server, for requests no HTTP client would send.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If socket() failed, fd is -1 and connect() fails too, so both failures reach the caller as
    // -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller now owns the descriptor and has to close it.
    return fd;
}

} // namespace

// Adds nothing to the fixture, but gives these tests a suite name of their own, which the
// instantiation at the end of the file needs.
class ProtocolTest : public ServerTest {};

TEST_P(ProtocolTest, AnswersEachRequestAsTheFrameworkDoes) {
    // Parameters are read from left to right and the first one that fails is named: "[1]" supplies
    // aID and fails on Usr, while "[]" already fails on aID. The rows that answer 200 change no
    // records, so rows can be added or reordered freely.
    const std::vector<Case> cases = {
        {"contract check", "POST", "/root/JobService._contract_", "[]", 200, "{\"result\":[\"1\"]}"},
        {"contract, names in any case", "POST", "/root/jobservice._CONTRACT_", "[]", 200,
         "{\"result\":[\"1\"]}"},
        {"contract by GET", "GET", "/root/JobService._contract_", "", 400, InvalidUri},
        {"contract of a missing service", "POST", "/root/NoSuchService._contract_", "[]", 400, InvalidUri},
        {"other pseudo-method", "POST", "/root/JobService._signature_", "[]", 400, InvalidUri},
        {"unknown service", "POST", "/root/NoSuchService.Foo", "[]", 400, InvalidUri},
        {"unknown method", "POST", "/root/JobService.NoSuchMethod", "[]", 400, InvalidUri},
        {"service without method", "POST", "/root/JobService", "[]", 400, InvalidUri},
        {"wrong root", "POST", "/other/JobService.StartJob", "[1,\"admin\"]", 404, ""},
        {"missing last parameter", "POST", "/root/JobService.StartJob", "[1]", 406,
         notAcceptable("IJobService.StartJob failed parsing Usr: RawUtf8 from input JSON")},
        {"no parameters", "POST", "/root/JobService.StartJob", "[]", 406,
         notAcceptable("IJobService.StartJob failed parsing aID: Int64 from input JSON")},
        {"empty body", "POST", "/root/JobService.StartJob", "", 406,
         notAcceptable("IJobService.StartJob failed parsing aID: Int64 from input JSON")},
        {"text for an Int64", "POST", "/root/JobService.StartJob", "[\"abc\",\"admin\"]", 406,
         notAcceptable("IJobService.StartJob failed parsing aID: Int64 from input JSON")},
        {"malformed JSON", "POST", "/root/JobService.StartJob", "[1,\"admin\"", 406, "*"},
        {"trailing garbage", "POST", "/root/JobService.StartJob", "[1,\"admin\"] x", 406, "*"},
        {"object instead of array", "POST", "/root/JobService.StartJob", "{\"aID\":1,\"Usr\":\"a\"}", 406,
         "*"},
        {"unknown record key", "POST", "/root/StockService.CreateStock", "[{\"RowID\":0,\"Bogus\":1}]", 406,
         notAcceptable("IStockService.CreateStock failed parsing Data: TOrmStock from input JSON")},
        {"record of the wrong type", "POST", "/root/StockService.CreateStock", "[[1,2]]", 406,
         notAcceptable("IStockService.CreateStock failed parsing Data: TOrmStock from input JSON")},
        {"var record omitted", "POST", "/root/UserService.GetUser", "[\"admin\",\"x\"]", 406,
         notAcceptable("IUserService.GetUser failed parsing Data: TOrmUser from input JSON")},
        {"slash instead of dot", "POST", "/root/JobService/StartJob", "[999,\"admin\"]", 200,
         "{\"result\":[false]}"},
        {"extra parameters ignored", "POST", "/root/JobService.StartJob", "[999,\"admin\",7,[1]]", 200,
         "{\"result\":[false]}"},
        {"var parameter comes back", "POST", "/root/ClientService.DeleteClient", "[77]", 200,
         "{\"result\":[77,false]}"},
        {"method without inputs by GET", "GET", "/root/JobService.ListFaults", "", 200,
         "{\"result\":[[],true]}"},
        {"stat/soa by POST", "POST", "/root/stat/soa", "", 400, InvalidUri},
    };
    for (const Case& c : cases) {
        // All rows share the assertions below; the trace tells which row failed.
        SCOPED_TRACE(c.what);
        auto res = std::string(c.method) == "GET" ? http->Get(c.path.c_str())
                                                  : http->Post(c.path.c_str(), c.body, "application/json");
        // Without a response there is nothing to dereference, so a transport error ends the test
        // and the remaining rows do not run.
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status);
        if (c.answer != "*") {
            EXPECT_EQ(res->body, c.answer);
        }
        // The wrong root answers 404 with an empty body, so no content type is demanded there.
        if (c.status != 404) {
            EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        }
        EXPECT_FALSE(res->has_header("Transfer-Encoding"));
        // The same kept-alive connection goes on serving.
        auto ok = http->Post("/root/JobService._contract_", "[]", "application/json");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
    }
}

TEST_P(ProtocolTest, TimestampAndServiceListForTheFrameworkClient) {
    // Taken before the request; with the second reading after it, this brackets the server's
    // stamp: before <= stamp <= now.
    TTimeLog before = TimeLogNowUtc();
    auto ts = http->Get("/root/timestamp");
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->status, 200);
    EXPECT_EQ(ts->get_header_value("Content-Type"), "text/plain;charset=utf-8");
    std::int64_t stamp = std::stoll(ts->body);
    EXPECT_GE(stamp, before.value);
    EXPECT_LE(stamp, TimeLogNowUtc().value);

    auto soa = http->Get("/root/stat/soa");
    ASSERT_TRUE(soa);
    // The list is flat, three items for each service, and its order counts as much as its content.
    // A service added to the server or moved in the list has to be changed here too.
    EXPECT_EQ(
        soa->body,
        "[\"StockService\",\"1\",1,\"BinService\",\"1\",1,\"SupplierService\",\"1\",1,\"JobService\",\"1\",1,"
        "\"JobDocService\",\"1\",1,\"JobItemService\",\"1\",1,\"StockDocService\",\"1\",1,"
        "\"UserLogsService\","
        "\"1\",1,\"ClientService\",\"1\",1,\"SiteService\",\"1\",1,\"SiteDocService\",\"1\",1,"
        "\"SiteItemService\",\"1\",1,\"UserService\",\"1\",1,\"StockLedgerService\",\"1\",1]");
}

// The client's own contract check accepts every one of the fourteen services.
TEST_P(ProtocolTest, EveryContractPassesTheClientsCheck) {
    // The lambda is called with each interface as its explicit template argument. EXPECT rather
    // than ASSERT lets the remaining contracts be checked after one fails.
    services::forEachContract([&]<class I>() {
        EXPECT_NO_THROW(api->transport->checkContract(services::ContractTraits<I>::name,
                                                      services::ContractTraits<I>::interfaceName, "1"));
    });
}

// A framework User-Agent must not switch the answer to unquoted keys.
TEST_P(ProtocolTest, StandardJsonWhateverTheUserAgent) {
    TOrmBin b;
    b.Bin = "A-01";
    ASSERT_GT(api->bin.CreateBin(b), 0);
    // One agent that names the framework and one that is empty; both must get quoted keys.
    for (const char* ua : {"Mozilla/5.0 (Linux x64; mORMot) HCS/4 peerclient", ""}) {
        auto res = post("BinService.ListBins", "[false]", {{"User-Agent", ua}});
        ASSERT_TRUE(res);
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the later fields open. RowID 1 relies on the bin above being the first in its table.
        EXPECT_EQ(res->body.rfind("{\"result\":[[{\"RowID\":1,\"Bin\":\"A-01\",", 0), 0u) << res->body;
    }
}

TEST_P(ProtocolTest, CompressesOnlyWithGzipAndOnlyWhenAsked) {
    for (int i = 0; i < 20; ++i) {
        TOrmJob j;
        j.FaultDescr = "Screen flickers after warm-up, number " + std::to_string(i);
        ASSERT_GT(api->job.CreateJob(j), 0);
    }
    auto plain = post("JobService.ListJobsByStatus", "[15]");
    ASSERT_TRUE(plain);
    // Guards the premise: a body under 1 KiB would go uncompressed anyway, and the checks for br
    // and for refused gzip would prove nothing.
    ASSERT_GT(plain->body.size(), 1024u);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));

    auto br = post("JobService.ListJobsByStatus", "[15]", {{"Accept-Encoding", "br"}});
    ASSERT_TRUE(br);
    EXPECT_FALSE(br->has_header("Content-Encoding")) << "no brotli, ever";
    EXPECT_EQ(br->body, plain->body);

    auto gz = post("JobService.ListJobsByStatus", "[15]", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(gz->body), plain->body);

    auto small = post("UserService.ListTechs", "[]", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->has_header("Content-Encoding")) << "answers under 1 KiB go uncompressed";

    // A quality of 0 means "not acceptable", so finding the word gzip in the header is not enough
    // to compress.
    auto refused = post("JobService.ListJobsByStatus", "[15]", {{"Accept-Encoding", "gzip;q=0, identity"}});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_header("Content-Encoding"));
}

// A list answer goes as it is written (chunked, in sized gzip members) only
// to a client that asks for that; every other client gets it whole, with
// its length, and gzip as one member, exactly as before. Content that does
// not shrink (a document of random bytes) goes uncompressed either way.
TEST_P(ProtocolTest, ListsGoAsTheyAreWrittenOnlyToAClientThatAsks) {
    for (int i = 0; i < 4000; ++i) {
        TOrmJob j;
        j.FaultDescr = "Screen flickers after warm-up, number " + std::to_string(i);
        // Notes run from 0 to 499 characters, eight times over, which alone makes 998,000 bytes
        // and gives rows of uneven length.
        j.Notes = std::string(std::size_t(i % 500), 'n');
        ASSERT_GT(api->job.CreateJob(j), 0);
    }
    const std::string stream(wire::StreamHeader);
    auto whole = post("JobService.ListJobsByStatus", "[15]");
    ASSERT_TRUE(whole);
    // More than two pieces' worth of data, so that the count of at least three further down can be
    // reached.
    ASSERT_GT(whole->body.size(), 2 * wire::StreamPieceBytes);
    EXPECT_TRUE(whole->has_header("Content-Length"));

    auto chunks = post("JobService.ListJobsByStatus", "[15]", {{stream, "1"}});
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunks->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunks->has_header("Content-Length"));
    EXPECT_FALSE(chunks->has_header("Content-Encoding"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both huge bodies on a failure.
    EXPECT_TRUE(chunks->body == whole->body);

    auto members = post("JobService.ListJobsByStatus", "[15]", {{stream, "1"}, {"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(members);
    EXPECT_EQ(members->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(members->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(members->body.size(), whole->body.size() / 4);
    // Sized members: the extra field names each one's size.
    ASSERT_GT(members->body.size(), 20u);
    // Byte 3 of a gzip header holds the flags; the value 4 means the extra field is the only
    // optional part.
    EXPECT_EQ(members->body[3], 4) << "FEXTRA";
    // The fixed header takes 10 bytes and the extra field's length 2 more, so the subfield's
    // two-letter id starts at offset 12.
    EXPECT_EQ(members->body.substr(12, 2), "Vz");
    std::size_t pieces = 0;
    // Collects the pieces the reader hands over and counts them. The count keeps growing across
    // calls, so it has to be checked before the lambda is used again.
    auto inflate = [&pieces](const std::string& gz) {
        std::string inflated;
        wire::GzipReader reader([&](std::string_view p) {
            inflated.append(p);
            ++pieces;
        });
        reader.feed(gz);
        reader.finish();
        return inflated;
    };
    EXPECT_TRUE(inflate(members->body) == whole->body);
    EXPECT_GE(pieces, 3u) << "one member per piece written";

    // Asked for gzip without the stream: one plain member, as before.
    auto gz = post("JobService.ListJobsByStatus", "[15]", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(gz);
    EXPECT_TRUE(gz->has_header("Content-Length"));
    EXPECT_FALSE(gz->has_header("Transfer-Encoding"));
    EXPECT_EQ(gz->body[3], 0) << "no extra field";
    EXPECT_TRUE(inflate(gz->body) == whole->body);

    // Short answers and HTTP/1.0 go whole even to a client that asks.
    auto small = post("UserService.ListTechs", "[]", {{stream, "1"}});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->has_header("Content-Length"));

    TOrmJobDoc d;
    d.JobID = 1;
    std::string random(300000, '\0');
    // A xorshift generator with a fixed seed: the bytes do not compress, yet are the same in every
    // run. The seed must not be 0, as the generator would then yield only zeros.
    std::uint64_t x = 88172645463325252ull;
    for (char& c : random) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    ASSERT_TRUE(api->jobDoc.SaveDoc(d, RawBlob{random}));
    TOrmJobDocObjArray docs;
    ASSERT_TRUE(api->jobDoc.ListDocs({1}, docs));
    ASSERT_FALSE(docs.empty());
    const std::string id = "[" + std::to_string(docs.back().ID) + "]";
    for (const httplib::Headers& h :
         {httplib::Headers{{"Accept-Encoding", "gzip"}}, httplib::Headers{{"Accept-Encoding", "gzip"}, {stream, "1"}}}) {
        auto doc = post("JobDocService.GetDoc", id, h);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->status, 200);
        EXPECT_FALSE(doc->has_header("Content-Encoding")) << "not worth compressing";
        // In Base64, 300,000 bytes take 400,000 characters; the JSON around them brings the body
        // above that.
        EXPECT_GT(doc->body.size(), 400000u);
    }
}

// A failure inside an implementation is a 500 in the framework's form, the
// call changes nothing and the server serves on.
TEST_P(ProtocolTest, FailureInsideAMethodIsA500) {
    // Removing the table behind the server's back makes a real statement fail inside the method.
    db->exec("DROP TABLE \"Site\"");

    auto res = post("SiteService.ListSites", "[false]");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    // Only the start is compared; what follows is the database's own message, whose wording
    // depends on the engine.
    EXPECT_EQ(
        res->body.rfind("{\r\n\"errorCode\":500,\r\n\"error\":\r\n{\"EDatabaseError\":\n{\n\t\"ClassName\": "
                        "\"EDatabaseError\",\n\t\"Message\": ",
                        0),
        0u)
        << res->body;
    // The typed client must turn the 500 into an exception. The temporary list lives until the end
    // of the full expression, long enough to serve as the output argument.
    EXPECT_THROW(api->site.ListSites(false, *std::make_unique<TOrmSiteObjArray>()), services::CallError);
    TOrmBin b;
    // Uses another table, to show that the failed call did not spoil later ones.
    EXPECT_GT(api->bin.CreateBin(b), 0);
}

class SmallLimitTest : public ServerTest {
protected:
    // Keeps the base configuration and lowers only the document limit to 1 MiB, so the tests can
    // cross it with little data.
    server::ServerConfig config() override {
        auto c = ServerTest::config();
        c.maxDocumentBytes = 1 << 20;
        return c;
    }
};

// Over the document limit: 200 false and nothing stored; beyond the HTTP
// body limit: 413; the server serves on after both.
TEST_P(SmallLimitTest, DocumentLimitAndBodyLimit) {
    TOrmJob j;
    TID job = api->job.CreateJob(j);
    TOrmJobDoc d;
    d.JobID = job;
    d.FileSize = 10; // the declared size does not matter, the content does
    // One byte over the limit, 1,048,577, is refused; further down exactly 1,048,576 is accepted,
    // so the limit is inclusive.
    EXPECT_FALSE(api->jobDoc.SaveDoc(d, RawBlob{std::string((1 << 20) + 1, 'x')}));
    TOrmJobDocObjArray docs;
    EXPECT_TRUE(api->jobDoc.ListDocs({job}, docs));
    EXPECT_TRUE(docs.empty());
    EXPECT_TRUE(api->jobDoc.SaveDoc(d, RawBlob{std::string(1 << 20, 'x')}));

    // The accepted document needs about 1.4 million characters in Base64, this text has 4,194,304:
    // the body limit has to lie between the two.
    std::string huge = "[{},\"" + std::string(4 << 20, 'A') + "\"]";
    auto res = post("JobDocService.SaveDoc", huge);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body, "{\r\n\"errorCode\":413,\r\n\"errorText\":\"Payload Too Large\"\r\n}");
    EXPECT_TRUE(api->jobDoc.ListDocs({job}, docs));
    // Still just the document of exactly the limit's size.
    EXPECT_EQ(docs.size(), 1u);
}

// A client that disappears mid-request (headers sent, body cut short) leaves
// nothing half-written and does not disturb other clients.
TEST_P(ProtocolTest, BrokenConnectionMidRequest) {
    TOrmJob j;
    TID job = api->job.CreateJob(j);
    std::string body = "[{\"RowID\":0,\"JobID\":" + std::to_string(job) + ",\"FileName\":\"cut.bin\"},\"" +
                       std::string(4000, 'Q') + "\"]";
    // Cuts before the first body byte, inside the record, and just before the closing bracket,
    // where only one byte is lacking.
    for (std::size_t cut : {std::size_t(0), std::size_t(30), body.size() - 1}) {
        int fd = connectTo(srv->port());
        ASSERT_GE(fd, 0);
        // Content-Length announces the full body, so the server expects more than it will receive.
        std::string req = "POST /root/JobDocService.SaveDoc HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nContent-Type: application/json\r\n\r\n" +
                          body.substr(0, cut);
        // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would end the whole
        // test program.
        ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
        ::close(fd);
    }
    TOrmJobDocObjArray docs;
    EXPECT_TRUE(api->jobDoc.ListDocs({job}, docs));
    EXPECT_TRUE(docs.empty());
    TOrmJob back;
    // The job created beforehand must still be readable through the ordinary client.
    EXPECT_TRUE(api->job.ReadJob(job, back));
}

// TEST_P bodies run only for suites that are instantiated, so a new fixture class in this file
// needs its own line here.
VANTORLY_ON_EVERY_ENGINE(ProtocolTest);
VANTORLY_ON_EVERY_ENGINE(SmallLimitTest);
