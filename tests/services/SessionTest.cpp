// The session against a small scripted HTTP responder: contract checks, the
// handles, and every way a call can fail.
#include "Compression.h"
#include "Endpoints.h"
#include "RemoteServices.h"
#include "Session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace vantorly;
using namespace vantorly::services;

namespace {

class Responder {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    Responder() {
        // The two patterns cannot both match: the method part of the second takes letters only,
        // and "_contract_" has underscores.
        server_.Post(R"(/root/([A-Za-z]+)\._contract_)",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         std::lock_guard lock(mutex_);
                         std::string service = req.matches[1];
                         contractChecks_.push_back(service);
                         auto it = contracts_.find(service);
                         // A service nobody scripted passes with "1". An empty string stands for a
                         // service that is not offered and gives the 400 answer below; any other
                         // text is sent back as the contract.
                         std::string contract = it == contracts_.end() ? "1" : it->second;
                         if (contract.empty()) {
                             res.status = 400;
                             res.set_content("{\n\"errorCode\":400,\n\"errorText\":\"Invalid URI\"\n}",
                                             "application/json");
                         } else {
                             res.set_content("{\"result\":[\"" + contract + "\"]}", "application/json");
                         }
                     });
        server_.Post(R"(/root/([A-Za-z]+)\.([A-Za-z]+))",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         // The handler is copied under the lock and run after it is released, so a
                         // slow one does not hold up other requests or the test's reads.
                         Handler h;
                         {
                             std::lock_guard lock(mutex_);
                             // Only method calls are recorded. The contract checks go through the
                             // other route, so lastBody() is not overwritten by them.
                             lastBody_ = req.body;
                             lastPath_ = req.path;
                             lastUserAgent_ = req.get_header_value("User-Agent");
                             lastAcceptEncoding_ = req.get_header_value("Accept-Encoding");
                             lastStreamHeader_ = req.get_header_value(std::string(wire::StreamHeader));
                             auto it = handlers_.find(req.path);
                             if (it != handlers_.end()) h = it->second;
                         }
                         if (h)
                             h(req, res);
                         else
                             res.status = 404;
                     });
        // Sends small writes at once instead of letting the system gather them, which keeps the
        // many short exchanges quick.
        server_.set_tcp_nodelay(true);
        // Bound here, before the thread starts, so that the port is known when the constructor
        // returns. The listening call itself blocks and therefore needs the thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the loop runs. Without this, a very short test could reach stop() before
        // there was anything to stop, and join() would then wait on a loop that started later.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Responder() {
        // stop() makes the listening call return, which lets join() finish; a std::thread
        // destroyed while still joinable ends the program.
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    Endpoint endpoint() const { return Endpoint{"127.0.0.1", port_}; }
    // The contract is looked up at each check, so it has to be set before Connect is called to
    // have an effect on it.
    void setContract(const std::string& service, const std::string& contract) {
        std::lock_guard lock(mutex_);
        contracts_[service] = contract;
    }
    // The path is the whole one, such as "/root/JobService.ReadJob". A second handler for the same
    // path replaces the first; a path without one is answered with 404.
    void on(const std::string& path, Handler h) {
        std::lock_guard lock(mutex_);
        handlers_[path] = std::move(h);
    }
    void answer(const std::string& path, const std::string& body, int status = 200) {
        // Body and status are captured by value because the handler runs long after answer() has
        // returned.
        on(path, [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    std::string lastBody() {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller's string cannot change when the next
        // request arrives.
        return lastBody_;
    }
    std::string lastUserAgent() {
        std::lock_guard lock(mutex_);
        return lastUserAgent_;
    }
    std::string lastAcceptEncoding() {
        std::lock_guard lock(mutex_);
        return lastAcceptEncoding_;
    }
    std::string lastStreamHeader() {
        std::lock_guard lock(mutex_);
        return lastStreamHeader_;
    }
    std::vector<std::string> contractChecks() {
        std::lock_guard lock(mutex_);
        return contractChecks_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::string> contracts_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> contractChecks_;
    std::string lastBody_, lastPath_, lastUserAgent_, lastAcceptEncoding_, lastStreamHeader_;
};

// Turns a call into its error text so that tests can compare it. An empty string means nothing was
// thrown; exceptions not derived from std::exception pass through.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A port nothing listens on: bound once by the kernel's choice, then closed.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel pick a port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The chosen port must be read back while the socket is still open. It arrives in network byte
    // order, hence ntohs below.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

TEST(Endpoint, ParsesHostAndPort) {
    EXPECT_EQ(Endpoint::parse("server.local:8080")->text(), "server.local:8080");
    // Without a colon the port falls back to 22222; with a colon but no host, as in the next line,
    // the host falls back to 127.0.0.1.
    EXPECT_EQ(Endpoint::parse("10.0.0.5")->text(), "10.0.0.5:22222");
    EXPECT_EQ(Endpoint::parse(":9000")->text(), "127.0.0.1:9000");
    // Rejected in turn: ports outside 1 to 65535, trailing text after the digits, a space in the
    // host, and a colon with no port, which does not fall back to the default.
    for (const char* bad : {"host:0", "host:70000", "host:12x", "a b:1", "host:"})
        EXPECT_FALSE(Endpoint::parse(bad)) << bad;
}

TEST(Endpoint, CommandLineOverridesEnvironmentOverridesDefault) {
    // Cleared first, so a value set in the developer's shell cannot change the expected default.
    unsetenv("VANTORLY_SERVER");
    const char* none[] = {"vantorly"};
    EXPECT_EQ(resolveEndpoint(1, none).text(), "127.0.0.1:22222");
    setenv("VANTORLY_SERVER", "shop-server:23000", 1);
    EXPECT_EQ(resolveEndpoint(1, none).text(), "shop-server:23000");
    // The variable is still set to shop-server at this point, which is what proves that the
    // argument wins over it. The form with "=" is tried under the same condition.
    const char* args[] = {"vantorly", "--server", "10.1.1.1:24000"};
    EXPECT_EQ(resolveEndpoint(3, args).text(), "10.1.1.1:24000");
    const char* eq[] = {"vantorly", "--server=other:25000"};
    EXPECT_EQ(resolveEndpoint(2, eq).text(), "other:25000");
    // The environment belongs to the whole process, so the variable must not remain for later
    // tests.
    unsetenv("VANTORLY_SERVER");
}

TEST(Session, ConnectChecksEveryContractThenFillsTheHandles) {
    Responder server;
    Session session(server.endpoint());
    ASSERT_TRUE(session.Connect());
    const std::vector<std::string> order{
        "JobService",     "JobDocService",   "JobItemService", "StockDocService", "UserService",
        "BinService",     "SupplierService", "StockService",   "ClientService",   "SiteService",
        "SiteDocService", "SiteItemService", "UserLogsService", "StockLedgerService"};
    // Compares whole vectors: a service that is missing, checked twice or checked out of turn
    // fails here.
    EXPECT_EQ(server.contractChecks(), order);
    ASSERT_TRUE(session.CurrentUser);
    // Connect provides a user object, but ID 0 shows that nobody has logged in yet.
    EXPECT_EQ(session.CurrentUser->ID, 0);
    EXPECT_TRUE(session.JobService && session.JobDocService && session.JobItemService &&
                session.StockDocService && session.UserService && session.BinService &&
                session.SupplierService && session.StockService && session.ClientService &&
                session.SiteService && session.SiteDocService && session.SiteItemService &&
                session.UserLogsService && session.StockLedgerService);
    auto docs = session.Resolve<IJobDocService>();
    EXPECT_TRUE(docs);
    // An unknown GUID gives an empty handle, not an exception.
    EXPECT_FALSE(session.ResolveByGuid("{00000000-0000-0000-0000-000000000000}"));

    session.Disconnect();
    EXPECT_FALSE(session.CurrentUser);
    EXPECT_FALSE(session.ServerConnection);
    EXPECT_FALSE(session.JobService || session.UserLogsService || session.StockService ||
                 session.StockLedgerService);
    // This GUID belongs to a known service, so the empty result comes from the disconnect and not
    // from the lookup key.
    EXPECT_FALSE(session.ResolveByGuid(ContractTraits<IJobService>::guid));
    session.Disconnect(); // twice is harmless
}

TEST(Session, ConnectFailuresNameTheServiceAndCause) {
    {
        Responder server;
        // StockService is eighth in the order of checks, so seven services, JobService among them,
        // have already passed when this one fails.
        server.setContract("StockService", "2");
        Session session(server.endpoint());
        std::string e = errorOf([&] { session.Connect(); });
        EXPECT_NE(e.find("IStockService contract differs from client's: expected \"1\", received \"2\""),
                  std::string::npos)
            << e;
        EXPECT_FALSE(session.JobService); // no handle before every contract passed
    }
    {
        Responder server;
        // The empty contract makes the responder answer 400 with "Invalid URI"; the error must
        // carry that reason as well as the interface name.
        server.setContract("UserService", "");
        Session session(server.endpoint());
        std::string e = errorOf([&] { session.Connect(); });
        EXPECT_NE(e.find("IUserService: service not offered"), std::string::npos) << e;
        EXPECT_NE(e.find("Invalid URI"), std::string::npos) << e;
    }
    {
        // Nothing listens: only that, not a service the server fails to offer.
        const int port = freePort();
        Session session(Endpoint{"127.0.0.1", port});
        std::string e = errorOf([&] { session.Connect(); });
        // The whole text is compared, not searched, so any mention of a service would fail.
        EXPECT_EQ(e, "Server not reachable at 127.0.0.1:" + std::to_string(port));
        EXPECT_THROW(session.Connect(), UnreachableError);
        // A second attempt fails the same way instead of crashing.
        EXPECT_EQ(errorOf([&] { session.Connect(); }), e);
    }
}

TEST(RemoteCall, SendsInputsAndReadsOutputsInOrder) {
    Responder server;
    // The result array holds the output parameters in order and then the return value: here the
    // user record, then true. Fields the answer leaves out, such as Surname, are accepted.
    server.answer(
        "/root/UserService.GetUser",
        R"({"result":[{"RowID":3,"UserName":"admin","Name":"Ada","Role":"Administrator","IsActive":true},true]})");
    // The ID is both input and output, so it comes back ahead of the Boolean.
    server.answer("/root/ClientService.DeleteClient", R"({"result":[3,true]})");
    server.answer("/root/JobService.ListJobsJSON", R"({"result":[[{"RowID":1}]]})");
    server.answer("/root/JobItemService.CreateJobItem", R"({"result":[true]})");
    Session session(server.endpoint());
    session.Connect();

    TOrmUser user;
    ASSERT_TRUE(session.UserService->GetUser("admin", "21232f297a57a5a743894a0e4a801fc3", user));
    // The output record travels as an input too, with its empty values, after the two real
    // arguments. The ID field is called RowID in the JSON, as it is in the answer.
    EXPECT_EQ(
        server.lastBody(),
        R"(["admin","21232f297a57a5a743894a0e4a801fc3",{"RowID":0,"UserName":"","Name":"","Surname":"","Email":"","Role":"","UserPass":"","Notes":"","CreatedOn":0,"CreatedBy":"","EditedOn":0,"EditedBy":"","IsActive":false}])");
    EXPECT_EQ(user.ID, 3);
    EXPECT_EQ(user.Role, "Administrator");
    // A User-Agent without the framework's name gets standard JSON back;
    // gzip is asked for, and an answer as it is written.
    EXPECT_EQ(server.lastUserAgent().find("mORMot"), std::string::npos);
    EXPECT_FALSE(server.lastUserAgent().empty());
    EXPECT_EQ(server.lastAcceptEncoding(), "gzip");
    EXPECT_EQ(server.lastStreamHeader(), "1");

    std::int64_t id = 3;
    EXPECT_TRUE(session.ClientService->DeleteClient(id));
    // The return value has no place in the request: the array holds the ID alone.
    EXPECT_EQ(server.lastBody(), "[3]");

    RawJson json;
    session.JobService->ListJobsJSON(false, json);
    // A RawJson output keeps the text of its array element as it stands, without decoding it into
    // records.
    EXPECT_EQ(json.json, R"([{"RowID":1}])");

    TOrmJobItem item;
    EXPECT_TRUE(session.JobItemService->CreateJobItem(item)); // a Boolean, not an ID
}

namespace {
// A list answer of n bins.
std::string binsAnswer(int n, const std::string& extraKey = {}) {
    std::string s = R"({"result":[[)";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        // The bracket and the escaped quote inside each name would mislead a reader that looks for
        // the end of the list without following strings. The extra key goes into record n / 2
        // only, so with 20000 bins the fault appears at number 10000, well after decoding has
        // begun.
        s += R"({"RowID":)" + std::to_string(i) + R"(,"Bin":"bin )" + std::to_string(i) + R"( with ] and \" in it")" +
             (i == n / 2 ? extraKey : std::string()) + "}";
    }
    return s + "],true]}";
}
// A content type the responder does not compress on its own (for a client
// that asks for gzip, it compresses JSON).
constexpr const char* AsItIs = "application/x-as-it-is";
// The body in chunks of `piece` bytes as it is written.
void chunked(httplib::Response& res, std::string body, std::size_t piece, const char* encoding) {
    // With a null encoding the header is left out and the body counts as plain text.
    if (encoding) res.set_header("Content-Encoding", encoding);
    // The provider is called after this function has returned, so the body must live in storage
    // that the lambda shares.
    auto data = std::make_shared<std::string>(std::move(body));
    res.set_chunked_content_provider(AsItIs, [data, piece](std::size_t offset, httplib::DataSink& sink) {
        // The offset counts the bytes already delivered. A body of 7000 bytes in pieces of 3000
        // goes out as 3000, 3000 and 1000; the call after that finds nothing left and ends the
        // answer.
        if (offset >= data->size()) {
            sink.done();
            return true;
        }
        return sink.write(data->data() + offset, std::min(piece, data->size() - offset));
    });
}
} // namespace

// A list answer is read as it arrives, in every form a server sends it: our
// server's sized gzip members in chunks, a plain gzip body, identity in
// chunks; a damaged or cut-off one fails, and the next call still works.
TEST(RemoteCall, ListAnswersAreInflatedAndDecodedAsTheyArrive) {
    Responder server;
    const std::string answer = binsAnswer(20000);
    std::string members, plain;
    wire::appendGzipMembers(members, answer);
    wire::appendGzip(plain, answer);
    std::string damaged = members;
    // XOR with a nonzero value always changes the byte, so the data in the middle differs while
    // its length stays the same.
    damaged[damaged.size() / 2] ^= 0x5a;
    // Only the compressed data is short. The chunked transfer around it still ends properly, so it
    // is the decompression that has to notice.
    const std::string cutOff = members.substr(0, members.size() - 100);
    std::string form;
    std::mutex formMutex;
    // One handler serves every case by reading `form` at each request. The test thread changes
    // that string between calls, hence the mutex on both sides.
    server.on("/root/BinService.ListBins", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(formMutex);
        if (form == "members")
            chunked(res, members, 70000, "gzip");
        else if (form == "plain gzip") {
            res.set_header("Content-Encoding", "gzip");
            // Sent with a known length, unlike the chunked forms. The neutral content type stops
            // the responder from compressing the gzip data a second time.
            res.set_content(plain, AsItIs);
        } else if (form == "identity chunks")
            chunked(res, answer, 3000, nullptr);
        else if (form == "damaged")
            chunked(res, damaged, 70000, "gzip");
        else if (form == "cut off")
            chunked(res, cutOff, 70000, "gzip");
        else if (form == "unknown key")
            chunked(res, binsAnswer(20000, R"(,"Colour":"red")"), 5000, nullptr);
        else
            res.set_content(answer, "application/json");
    });
    server.answer("/root/BinService.FetchBinNames", R"({"result":[["A","B"],true]})");
    Session session(server.endpoint());
    session.Connect();
    // Each case names a form and the start of the expected error; an empty text means the call
    // must succeed.
    const std::pair<const char*, std::string> cases[] = {
        {"members", ""},
        {"plain gzip", ""},
        {"identity chunks", ""},
        {"whole", ""}, // the responder's own gzip (zlib), as a foreign server's
        {"damaged", "IBinService.ListBins: undecodable answer: the compressed answer"},
        {"cut off", "IBinService.ListBins: undecodable answer: the compressed answer ends in the middle"},
        {"unknown key", "IBinService.ListBins: undecodable answer: failed parsing Data: TOrmBinObjArray (TOrmBin: "
                        "unknown key \"Colour\""},
    };
    for (const auto& [what, error] : cases) {
        {
            std::lock_guard lock(formMutex);
            form = what;
        }
        TOrmBinObjArray bins;
        const std::string e = errorOf([&] { session.BinService->ListBins(true, bins); });
        if (error.empty()) {
            EXPECT_EQ(e, "") << what;
            // ASSERT, because the lines below index element 19999 and must not run on a shorter
            // list.
            ASSERT_EQ(bins.size(), 20000u) << what;
            EXPECT_EQ(bins[19999].ID, 20000);
            EXPECT_EQ(bins[19999].Bin, "bin 20000 with ] and \" in it") << what;
        } else {
            // Position 0 means the error has to begin with this text; what follows it, such as a
            // decoder's detail, is left open.
            EXPECT_EQ(e.find(error), 0u) << what << ": " << e;
        }
        // The connection the failure left behind does not spoil the next call.
        TRawUtf8DynArray names;
        EXPECT_EQ(errorOf([&] { session.BinService->FetchBinNames(names); }), "") << "after " << what;
        EXPECT_EQ(names, (TRawUtf8DynArray{"A", "B"})) << "after " << what;
    }
}

TEST(RemoteCall, FailuresRaiseErrorsNamingServiceMethodAndCause) {
    Responder server;
    // Answers that carry an HTTP error status: the error must show the status and the server's own
    // message, whether that sits in a nested object, as here, or in errorText.
    server.answer("/root/JobService.ReadJob",
                  "{\n\"errorCode\":500,\n\"error\":\n{\"EPeerForced\":\n{\n\t\"ClassName\": "
                  "\"EPeerForced\",\n\t\"Message\": \"forced failure\"\n}}\n}",
                  500);
    server.answer("/root/JobService.StartJob",
                  "{\n\"errorCode\":406,\n\"errorText\":\"IJobService.StartJob failed parsing Usr: RawUtf8 "
                  "from input JSON\"\n}",
                  406);
    // From here the status is 200 and the body is at fault: a string where a Boolean belongs, JSON
    // that breaks off, an object without "result", and a record with an unknown key.
    server.answer("/root/JobService.DeleteJob", R"({"result":["yes"]})");
    server.answer("/root/JobService.FinishJob", R"({"result":[true)");
    server.answer("/root/JobService.InvoiceJob", R"({"foo":1})");
    server.answer("/root/BinService.ListBins", R"({"result":[[{"RowID":1,"Colour":"red"}],true]})");
    server.on("/root/JobService.FinaliseJob", [](const httplib::Request&, httplib::Response& res) {
        // Five times the 300 ms that the transport at the end of this test is given, so the
        // timeout comes first by a wide margin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(R"({"result":[true]})", "application/json");
    });
    Session session(server.endpoint());
    session.Connect();
    // Refers to the object behind the session's handle, so the session has to stay connected while
    // the cases run.
    auto& jobs = *session.JobService;
    TOrmJob job;
    TOrmBinObjArray bins;
    // Every fragment must occur in the error, in any position. HTTP failures use the plain service
    // name, undecodable answers the interface name with its leading I.
    const std::pair<std::function<void()>, std::vector<std::string>> cases[] = {
        {[&] { jobs.ReadJob(-42, job); }, {"JobService.ReadJob failed: HTTP 500", "forced failure"}},
        {[&] { jobs.StartJob(1, "admin"); }, {"JobService.StartJob failed: HTTP 406", "failed parsing Usr"}},
        {[&] { jobs.DeleteJob(1); },
         {"IJobService.DeleteJob: undecodable answer", "failed parsing Result: Boolean"}},
        {[&] { jobs.FinishJob(1, "a"); }, {"IJobService.FinishJob: undecodable answer", "truncated"}},
        {[&] { jobs.InvoiceJob(1, "a"); },
         {"IJobService.InvoiceJob: undecodable answer", "expected {\"result\""}},
        {[&] { session.BinService->ListBins(true, bins); },
         {"IBinService.ListBins", "TOrmBin: unknown key \"Colour\""}},
    };
    for (const auto& [call, fragments] : cases) {
        std::string e = errorOf(call);
        for (const auto& f : fragments)
            EXPECT_NE(e.find(f), std::string::npos) << e;
    }

    // A server that does not answer in time: the call fails instead of hanging.
    // The user is told which server; the call and the transport's reason go
    // to stderr.
    HttpTransport slow(server.endpoint(), std::chrono::milliseconds(300));
    ::testing::internal::CaptureStderr();
    // Uses a transport of its own for the short timeout. It skips Connect, so no contract check
    // takes place and the method is called by name with ready-made JSON arguments.
    std::string e = errorOf([&] { slow.call("JobService", "FinaliseJob", "[1,\"a\"]"); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Equality shows that neither the method nor the cause reaches the user; the log must hold
    // both, with "Read" as the reason because the connection was made but no answer came in time.
    EXPECT_EQ(e, "Server not reachable at " + server.endpoint().text());
    EXPECT_NE(
        log.find("JobService.FinaliseJob: server not reachable at " + server.endpoint().text() + " (Read)"),
        std::string::npos)
        << log;
}
