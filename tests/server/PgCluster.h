#pragma once
// A throwaway PostgreSQL cluster for the tests: initdb in a temporary folder
// (as the unprivileged "postgres" user when the tests run as root, since
// initdb refuses root), started on a free loopback port, stopped and removed
// when the test program ends. Password authentication, with the password in
// a PGPASSFILE the test program sets for itself and its children.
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

    ~PgCluster();

    // A new empty database; returns its postgresql:// URL (without a password).
    std::string createDatabase();
    void dropDatabase(const std::string& url);
    // Runs SQL of our own on the database at `url`; throws on failure.
    static void exec(const std::string& url, const std::string& sql);
    int port() const { return port_; }

private:
    PgCluster() = default;
    bool start(std::string& why);
    std::string adminUrl() const;

    std::string dir_, bin_;
    int port_ = 0;
    bool running_ = false;
    int counter_ = 0;
};

} // namespace vantorly::testing
