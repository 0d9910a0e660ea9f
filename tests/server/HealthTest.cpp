// GET /vantorly/health, the load balancer's question: 200 {"status":"ok"}
// without a session while the database answers, 503 once a drain began, and
// 503 within the second's limit when the database is slow or gone, 200
// again once it answers.
#include "ServerFixture.h"

#include "Health.h"
#include "PgCluster.h"
#include "Postgres.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;
using namespace std::chrono_literals;

class HealthTest : public ServerTest {
protected:
    server::ServerConfig config() override {
        server::ServerConfig c = ServerTest::config();
        c.auth.required = true;
        return c;
    }
    httplib::Result health() { return http->Get("/vantorly/health"); }
    // The status once it is `want`, or the last one seen after `limit`.
    int healthBecomes(int want, std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int last = -1;
        while (std::chrono::steady_clock::now() < until) {
            auto r = health();
            last = r ? r->status : -1;
            if (last == want) break;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }
};

TEST_P(HealthTest, AnswersWithoutASessionUntilTheDrain) {
    auto call = post("JobService.ListJobs", "[false]");
    ASSERT_TRUE(call);
    ASSERT_EQ(call->status, 401) << "calls need a session here";
    auto r = health();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"status\":\"ok\"}");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    // Only the question: a POST is no health check.
    auto post = http->Post("/vantorly/health", "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 400);
    auto head = http->Head("/vantorly/health");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());

    srv->drain();
    r = health();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->body.find("ok"), std::string::npos);
    // Everything else is served as before.
    auto stamp = http->Get("/root/timestamp");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->status, 200);
}

// A table held by another session (a slow database) and a database that
// refuses connections (gone): 503 within about the second's limit, and 200
// again when it answers. On PostgreSQL, whose server can be held and
// stopped from outside.
TEST_P(HealthTest, ASlowOrGoneDatabaseIs503) {
    if (!db->postgres()) GTEST_SKIP() << "held and refused from outside on PostgreSQL";
    EXPECT_EQ(healthBecomes(200), 200);
    {
        server::PgConnection holder(db->dbArgument);
        holder.exec("BEGIN; LOCK TABLE \"User\" IN ACCESS EXCLUSIVE MODE");
        std::this_thread::sleep_for(300ms); // past the last probe's reuse
        const auto t0 = std::chrono::steady_clock::now();
        auto r = health();
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, 3s);
        // The probe still waiting in the database: the next callers do not start another.
        r = health();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        holder.exec("ROLLBACK");
    }
    EXPECT_EQ(healthBecomes(200), 200);

    // Gone: no new connection is let in and the pooled ones are cut.
    // (Done from a connection to another database of the cluster.)
    const std::string name = db->queryText("SELECT current_database()");
    const std::string other = db->dbArgument.substr(0, db->dbArgument.rfind('/')) + "/postgres";
    PgCluster::exec(other, "ALTER DATABASE \"" + name + "\" ALLOW_CONNECTIONS false");
    PgCluster::exec(other, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
                               "' AND pid <> pg_backend_pid()");
    EXPECT_EQ(healthBecomes(503), 503);
    PgCluster::exec(other, "ALTER DATABASE \"" + name + "\" ALLOW_CONNECTIONS true");
    EXPECT_EQ(healthBecomes(200), 200);
}

VANTORLY_ON_EVERY_ENGINE(HealthTest);
