#pragma once
// A throwaway PostgreSQL cluster for the tests: initdb in a temporary folder
// (as the unprivileged "postgres" user when the tests run as root, since
// initdb refuses root), started on a free loopback port, stopped and removed
// when the test program ends. Password authentication, with the password in
// a PGPASSFILE the test program sets for itself and its children.
//
// Under ctest each test case is a process of its own: there one cluster is
// started before the cases (a fixture, `pg_test_cluster start FILE`) and
// stopped after them, and every case uses it through the file named by
// VANTORLY_TEST_PG_SHARED instead of starting one of its own.
#include <memory>
#include <string>

namespace vantorly::testing {

class PgCluster {
public:
    // The cluster of this test program, started at the first call; null when
    // PostgreSQL is not installed (or the start failed: the reason is printed).
    static PgCluster* shared();
    // True when the tests should also run on PostgreSQL (installed, and not
    // turned off with VANTORLY_TEST_POSTGRES=0).
    static bool wanted();
    // The fixture's program: "start FILE" starts a cluster that outlives
    // the program and says in FILE where it is (a cluster FILE still names
    // is stopped first); "stop FILE" stops it and removes it and FILE.
    // Without PostgreSQL, start writes no FILE and succeeds.
    static int fixture(const std::string& command, const std::string& stateFile);

    ~PgCluster();

    // A new empty database; returns its postgresql:// URL (without a password).
    std::string createDatabase();
    void dropDatabase(const std::string& url);
    // Runs SQL of our own on the database at `url`; throws on failure.
    static void exec(const std::string& url, const std::string& sql);
    int port() const { return port_; }

private:
    PgCluster() = default;
    bool start(std::string& why, int maxConnections);
    // The cluster a state file names; false when there is none.
    bool attach(const std::string& stateFile);
    std::string adminUrl() const;
    void stop();

    std::string dir_, bin_;
    int port_ = 0;
    bool running_ = false;
    // Stopped and removed by this object (not a fixture's shared one).
    bool owned_ = true;
    int counter_ = 0;
};

} // namespace vantorly::testing
