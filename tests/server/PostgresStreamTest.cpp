// Rows streamed from PostgreSQL (PgStatement::streamRows, the list answers'
// way) are the rows the statement's own result holds, whatever its
// parameters; a stream that ends early, by an error of the server's or by
// the reader stopping, leaves the connection usable, and nothing else can
// run on the connection while a stream is open.
#include "PgCluster.h"
#include "Postgres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

class PostgresStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PgCluster::wanted() || !PgCluster::shared()) GTEST_SKIP() << "PostgreSQL is not installed";
        url = PgCluster::shared()->createDatabase();
        db = std::make_unique<server::PgConnection>(url);
        db->exec("CREATE TABLE t(\"ID\" BIGINT PRIMARY KEY, \"Owner\" BIGINT NOT NULL, \"Name\" TEXT NOT NULL, "
                 "\"Level\" DOUBLE PRECISION, \"Small\" INTEGER NOT NULL, \"Flag\" BOOLEAN NOT NULL)");
        // Names with quotes, dollars and bytes of every UTF-8 length; a NULL level every seventh row.
        db->exec("INSERT INTO t SELECT g, g % 10, 'n''$1 ' || g || ' Grüße € 東京', "
                 "CASE WHEN g % 7 = 0 THEN NULL ELSE g * -0.25 END, -g, g % 2 = 0 "
                 "FROM generate_series(1, 2000) g");
    }
    void TearDown() override {
        db.reset();
        if (!url.empty()) PgCluster::shared()->dropDatabase(url);
    }

    // Every row of the statement as text, read as one result or streamed.
    using Bind = std::function<void(server::PgStatement&)>;
    std::vector<std::string> rows(const std::string& sql, const Bind& bind, bool stream) {
        server::PgStatement& st = db->prepare(sql);
        bind(st);
        if (stream) st.streamRows();
        std::vector<std::string> out;
        while (st.step()) {
            std::string r = std::to_string(st.int64(0)) + "|" + std::to_string(st.int64(1)) + "|" +
                            std::string(st.text(2)) + "|" +
                            (st.isNull(3) ? "null" : std::to_string(st.real(3))) + "|" +
                            std::to_string(st.int64(4)) + "|" + std::to_string(st.int64(5));
            out.push_back(r);
        }
        return out;
    }

    std::string url;
    std::unique_ptr<server::PgConnection> db;
};

constexpr const char* Columns = "SELECT \"ID\",\"Owner\",\"Name\",\"Level\",\"Small\",\"Flag\" FROM t ";

TEST_F(PostgresStreamTest, StreamedRowsAreTheResultsRows) {
    const std::vector<TID> owners = {3, 7, 9};
    const std::vector<TID> none;
    struct Case {
        const char* what;
        std::string sql;
        Bind bind;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"no parameter", std::string(Columns) + "ORDER BY \"ID\"", [](auto&) {}, 2000},
        // A '$1' inside a quoted literal and a quoted name is no parameter.
        {"integers, a literal holding $1",
         std::string(Columns) + "WHERE \"ID\">$1 AND \"Name\"<>'$1' AND \"Small\"<$2 ORDER BY \"ID\"",
         [](auto& st) {
             st.bind(1, std::int64_t(-5));
             st.bind(2, std::int64_t(-1500));
         },
         500},
        {"an ID list", std::string(Columns) + "WHERE \"Owner\" = ANY($1) ORDER BY \"ID\"",
         [&](auto& st) { st.bindIds(1, owners); }, 600},
        {"an empty ID list", std::string(Columns) + "WHERE \"Owner\" = ANY($1) ORDER BY \"ID\"",
         [&](auto& st) { st.bindIds(1, none); }, 0},
        {"a limit", std::string(Columns) + "ORDER BY \"ID\" DESC LIMIT $1",
         [](auto& st) { st.bind(1, std::int64_t(3)); }, 3},
        {"NULL", std::string(Columns) + "WHERE $1::BIGINT IS NULL ORDER BY \"ID\"",
         [](auto& st) { st.bindNull(1); }, 2000},
        // A text goes in bound as before: the rows come as one result.
        {"a text", std::string(Columns) + "WHERE \"Name\" LIKE $1 ORDER BY \"ID\"",
         [](auto& st) { st.bindText(1, "n'$1 19%"); }, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = rows(c.sql, c.bind, false);
        EXPECT_EQ(whole.size(), c.expected);
        EXPECT_EQ(rows(c.sql, c.bind, true), whole);
    }
}

TEST_F(PostgresStreamTest, AStreamEndedEarlyLeavesTheConnectionUsable) {
    const std::string all = std::string(Columns) + "ORDER BY \"ID\"";
    const auto expected = rows(all, [](auto&) {}, false);

    // The reader stops after a few rows: the same statement, another one
    // and plain SQL all run afterwards.
    server::PgStatement& st = db->prepare(all);
    st.streamRows();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 3);
    // Nothing else runs while the rows are streamed.
    EXPECT_THROW(db->prepare("SELECT 1").step(), std::logic_error);
    EXPECT_THROW(db->exec("SELECT 1"), std::logic_error);
    // What the pool does with a connection a failed call gives back.
    db->dropStream();
    server::PgStatement& one = db->prepare("SELECT 41 + 1");
    ASSERT_TRUE(one.step());
    EXPECT_EQ(one.int64(0), 42);
    EXPECT_NO_THROW(db->exec("SELECT 1"));
    EXPECT_EQ(rows(all, [](auto&) {}, true), expected);

    // Stopped by a reset instead (the next prepare of the same text).
    server::PgStatement& again = db->prepare(all);
    again.streamRows();
    ASSERT_TRUE(again.step());
    EXPECT_EQ(rows(all, [](auto&) {}, true), expected);

    // The server fails in the middle of the rows: the error comes from the
    // step that meets it, and the connection carries on.
    server::PgStatement& failing =
        db->prepare("SELECT \"ID\", 1 / (1500 - \"ID\") FROM t ORDER BY \"ID\"");
    failing.streamRows();
    int seen = 0;
    try {
        while (failing.step())
            ++seen;
        ADD_FAILURE() << "no error";
    } catch (const server::PgError& e) {
        EXPECT_EQ(e.sqlState(), "22012") << e.what();
    }
    EXPECT_LT(seen, 1500);
    EXPECT_TRUE(db->ok());
    EXPECT_EQ(rows(all, [](auto&) {}, true), expected);
    // After its last row a stream's step stays false until the statement is used again.
    server::PgStatement& few = db->prepare(std::string(Columns) + "WHERE \"ID\"<=2 ORDER BY \"ID\"");
    few.streamRows();
    EXPECT_TRUE(few.step());
    EXPECT_TRUE(few.step());
    EXPECT_FALSE(few.step());
    EXPECT_FALSE(few.step());
}

// Inside a transaction block (a writing call) the rows come as one result,
// so the call's next statements can run while they are read.
TEST_F(PostgresStreamTest, InsideATransactionTheRowsComeAsOneResult) {
    db->exec("BEGIN");
    server::PgStatement& st = db->prepare(std::string(Columns) + "ORDER BY \"ID\"");
    st.streamRows();
    ASSERT_TRUE(st.step());
    server::PgStatement& other = db->prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(other.step());
    EXPECT_EQ(other.int64(0), 2000);
    int n = 1;
    while (st.step())
        ++n;
    EXPECT_EQ(n, 2000);
    db->exec("COMMIT");
}

} // namespace
