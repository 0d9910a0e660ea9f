#pragma once
// The server's storage: one SQLite file in WAL mode. Readers run in parallel,
// each on a connection of its own from a pool; writers take one lock, so
// write transactions never wait on each other inside SQLite. Every call runs
// in exactly one transaction, so a call that fails changes nothing.
#include "Sqlite.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorly::server {

class Store {
public:
    static constexpr int SchemaVersion = 1;

    // Opens (creating it when missing) and brings the schema up to date.
    // Throws DbError for a file that cannot be opened or is not a database.
    explicit Store(std::string path);
    ~Store();

    const std::string& path() const { return path_; }

    // Runs f(Connection&) inside a read transaction (committed) and returns its result.
    template <class F> auto read(F&& f) {
        Lease lease(*this);
        Transaction tx(*lease.db, Transaction::Kind::Read);
        auto result = f(*lease.db);
        tx.commit();
        return result;
    }
    // Runs f(Connection&) inside a write transaction. f returns something
    // whose truth says whether to commit (bool, or an ID above 0); otherwise
    // the transaction is rolled back, so a call that answers false changes nothing.
    // Writes go through one connection, one batch at a time: calls that
    // arrive while a batch commits wait and then share the next transaction,
    // each inside a savepoint of its own, so one call's failure rolls back
    // only that call. A call's answer is given only after its batch committed.
    template <class F> auto write(F&& f) {
        using R = decltype(f(std::declval<Connection&>()));
        R result{};
        runWrite([&](Connection& db) {
            result = f(db);
            return succeeded(result);
        });
        return result;
    }

    // True when the tables hold no record at all (the demo data fills only an empty store).
    bool isEmpty();

private:
    static bool succeeded(bool ok) { return ok; }
    static bool succeeded(std::int64_t id) { return id > 0; }

    struct Lease {
        explicit Lease(Store& s) : store(s), db(s.acquire()) {}
        ~Lease() { store.release(std::move(db)); }
        Store& store;
        std::unique_ptr<Connection> db;
    };
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> db);
    void migrate(Connection& db);
    void runWrite(const std::function<bool(Connection&)>& call);

    struct PendingWrite {
        const std::function<bool(Connection&)>* call;
        bool done = false;
        std::exception_ptr error;
    };
    void runBatch(std::vector<PendingWrite*>& batch);

    std::string path_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex writeMutex_; // guards the queue below
    std::condition_variable written_;
    std::vector<PendingWrite*> queue_;
    bool batchRunning_ = false;
    std::unique_ptr<Connection> writer_;
};

} // namespace vantorly::server
