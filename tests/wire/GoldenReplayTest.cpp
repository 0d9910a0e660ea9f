// The framework's own client and server are the referee: every request body
// they sent must come out of our encoder byte for byte from the values our
// decoder read out of it, and every successful answer must decode to values
// that encode back to the same text. Answers in the framework's extended JSON
// (bare keys) are decoded as they came and compared with their key-quoted form.
#include "Captures.h"
#include "MethodProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

struct ServiceCall {
    std::string key; // "Service.Method"
    bool pseudo = false;
};

std::optional<ServiceCall> serviceCallOf(const HttpMessage& request) {
    const std::string prefix = "/root/";
    std::string path = request.path();
    if (request.method() != "POST" || path.rfind(prefix, 0) != 0) return std::nullopt;
    std::string key = path.substr(prefix.size());
    if (key.find('?') != std::string::npos || key.find('/') != std::string::npos) return std::nullopt;
    return ServiceCall{key, key.find("._") != std::string::npos};
}

struct ReplayStats {
    int requests = 0;
    int answers = 0;
    std::set<std::string> methods;
};

// The standard-JSON examples were sent by hand (partial records), so only
// their answers are compared there.
ReplayStats replay(const std::string& file, bool answersAreExtended, bool compareRequests = true) {
    static const auto probes = allMethodProbes();
    ReplayStats stats;
    for (const Exchange& x : readCaptureExchanges(captureDir() + "/" + file)) {
        auto call = serviceCallOf(x.request);
        if (!call || call->pseudo || x.request.escaped) continue;
        auto probe = probes.find(call->key);
        if (probe == probes.end()) continue; // the captures also probe services that do not exist
        SCOPED_TRACE(file + " #" + std::to_string(x.request.index) + " " + call->key);
        try {
            std::string reencoded = probe->second.request(x.request.body);
            if (compareRequests) {
                EXPECT_EQ(reencoded, x.request.body);
            }
            ++stats.requests;
            stats.methods.insert(call->key);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "request did not decode: " << e.what() << "\n" << x.request.body.substr(0, 300);
        }
        if (x.response.status() != 200 || x.response.escaped ||
            !x.response.header("Content-Encoding").empty())
            continue;
        const std::string& answer = x.response.body;
        try {
            EXPECT_EQ(probe->second.response(answer),
                      answersAreExtended ? quoteExtendedJsonKeys(answer) : answer);
            ++stats.answers;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "answer did not decode: " << e.what() << "\n" << answer.substr(0, 300);
        }
    }
    return stats;
}

} // namespace

TEST(GoldenReplay, FullRunOfTheFrameworkClient) {
    ReplayStats s = replay("full-run.txt", true);
    // Every one of the 94 methods appears in this run.
    EXPECT_EQ(s.methods.size(), 94u);
    EXPECT_GT(s.answers, 100);
}

TEST(GoldenReplay, CrossVersionRuns) {
    for (const char* file :
         {"legacy-client-2.4-vs-head-server.txt", "head-client-vs-legacy-server-2.4.txt"}) {
        ReplayStats s = replay(file, true);
        EXPECT_EQ(s.methods.size(), 94u) << file;
    }
}

TEST(GoldenReplay, StandardJsonAnswersDecode) {
    ReplayStats s = replay("standard-json-examples.txt", false, false);
    EXPECT_GT(s.answers, 0);
}

// Cutting a real answer anywhere, in either key form, must give a clear
// error, never a crash or a silently shorter list.
TEST(GoldenReplay, TruncatedAnswersAreRefused) {
    static const auto probes = allMethodProbes();
    int checked = 0;
    for (const Exchange& x : readCaptureExchanges(captureDir() + "/full-run.txt")) {
        auto call = serviceCallOf(x.request);
        if (!call || call->pseudo || x.response.status() != 200) continue;
        auto probe = probes.find(call->key);
        if (probe == probes.end()) continue;
        for (const std::string& answer : {x.response.body, quoteExtendedJsonKeys(x.response.body)}) {
            const std::size_t step = std::max<std::size_t>(1, answer.size() / 40);
            for (std::size_t cut = 0; cut < answer.size(); cut += step) {
                std::string part = answer.substr(0, cut);
                try {
                    probe->second.response(part);
                    ADD_FAILURE() << call->key << " accepted an answer cut at " << cut << ": " << part;
                } catch (const wire::WireError&) {
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}
