// The SQLite engine: one file in WAL mode. Readers run in parallel, each on a
// connection of its own from a pool; writes go through one connection in
// batches: calls that arrive while a batch commits wait and then share the
// next transaction, each inside a savepoint of its own, so one call's failure
// rolls back only that call. A call's answer is given only after its batch
// committed.
#include "Sqlite.h"
#include "SqlTx.h"

#include <condition_variable>
#include <mutex>

namespace vantorly::server {

namespace {

const Dialect SqliteDialect{false};

// Tables besides the records: document contents (kept apart so that listing
// documents never reads their bytes) and the password hashes (kept apart so
// that no record read can ever carry one).
constexpr const char* ExtraTables[] = {
    "CREATE TABLE IF NOT EXISTS \"JobDocContent\"(\"DocID\" INTEGER PRIMARY KEY, \"Content\" BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS \"StockDocContent\"(\"DocID\" INTEGER PRIMARY KEY, \"Content\" BLOB NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS \"SiteDocContent\"(\"DocID\" INTEGER PRIMARY KEY, \"Content\" BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS \"UserPassword\"(\"UserID\" INTEGER PRIMARY KEY, \"Hash\" TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS \"StockByType\" ON \"Stock\"(\"StockType\",\"Status\")",
    "CREATE INDEX IF NOT EXISTS \"StockByBin\" ON \"Stock\"(\"Bin\")",
    "CREATE INDEX IF NOT EXISTS \"StockBySupplier\" ON \"Stock\"(\"Supplier\")",
    "CREATE INDEX IF NOT EXISTS \"JobByStatus\" ON \"Job\"(\"JobStatus\")",
    "CREATE INDEX IF NOT EXISTS \"JobItemByJob\" ON \"JobItem\"(\"JobID\")",
    "CREATE INDEX IF NOT EXISTS \"SiteItemBySite\" ON \"SiteItem\"(\"SiteID\")",
    "CREATE INDEX IF NOT EXISTS \"JobDocByJob\" ON \"JobDoc\"(\"JobID\")",
    "CREATE INDEX IF NOT EXISTS \"StockDocByStock\" ON \"StockDoc\"(\"StockID\")",
    "CREATE INDEX IF NOT EXISTS \"SiteDocBySite\" ON \"SiteDoc\"(\"SiteID\")",
    "CREATE INDEX IF NOT EXISTS \"UserByName\" ON \"User\"(\"UserName\" COLLATE NOCASE)",
};

class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(std::string path) : path_(std::move(path)) {
        writer_ = std::make_unique<Connection>(path_, true);
        migrate(*writer_);
    }

    void read(const std::function<void(Tx&)>& call) override {
        Lease lease(*this);
        Transaction tx(*lease.db, Transaction::Kind::Read);
        SqlTx<Connection> ops(*lease.db, SqliteDialect, false);
        call(ops);
        tx.commit();
    }

    void write(const std::function<bool(Tx&)>& call) override {
        PendingWrite mine{&call, false, nullptr};
        std::unique_lock lock(writeMutex_);
        queue_.push_back(&mine);
        while (!mine.done) {
            if (batchRunning_) {
                written_.wait(lock);
                continue;
            }
            batchRunning_ = true;
            std::vector<PendingWrite*> batch;
            batch.swap(queue_);
            lock.unlock();
            runBatch(batch);
            lock.lock();
            for (PendingWrite* w : batch)
                w->done = true;
            batchRunning_ = false;
            written_.notify_all();
        }
        if (mine.error) std::rethrow_exception(mine.error);
    }

    void analyze() override {
        // Takes the writer as a batch of its own would.
        std::unique_lock lock(writeMutex_);
        written_.wait(lock, [&] { return !batchRunning_; });
        batchRunning_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            writer_->exec("ANALYZE");
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        batchRunning_ = false;
        written_.notify_all();
        if (error) std::rethrow_exception(error);
    }

    std::string_view name() const override { return "SQLite"; }

private:
    struct Lease {
        explicit Lease(SqliteEngine& e) : engine(e), db(e.acquire()) {}
        ~Lease() { engine.release(std::move(db)); }
        SqliteEngine& engine;
        std::unique_ptr<Connection> db;
    };
    struct PendingWrite {
        const std::function<bool(Tx&)>* call;
        bool done = false;
        std::exception_ptr error;
    };

    void migrate(Connection& db) {
        Transaction tx(db, Transaction::Kind::Write);
        db.exec("CREATE TABLE IF NOT EXISTS \"SchemaVersion\"(\"Version\" INTEGER NOT NULL)");
        Statement& get = db.prepare("SELECT \"Version\" FROM \"SchemaVersion\"");
        int version = get.step() ? int(get.int64(0)) : 0;
        get.reset();
        if (version > Store::SchemaVersion)
            throw StorageError("the database " + path_ + " has schema version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(Store::SchemaVersion));
        if (version < 1) {
            forEachRecordType([&]<class R>() {
                db.exec(RecordSql{recordType<R>(), SqliteDialect}.createTable());
            });
            for (const char* sql : ExtraTables)
                db.exec(sql);
        }
        // Later versions add their steps here: if (version < 2) { ... }
        if (version != Store::SchemaVersion) {
            db.exec("DELETE FROM \"SchemaVersion\"");
            db.exec("INSERT INTO \"SchemaVersion\"(\"Version\") VALUES(" +
                    std::to_string(Store::SchemaVersion) + ")");
        }
        tx.commit();
    }

    void runBatch(std::vector<PendingWrite*>& batch) {
        Connection& db = *writer_;
        SqlTx<Connection> ops(db, SqliteDialect, true);
        try {
            Transaction tx(db, Transaction::Kind::Write);
            for (PendingWrite* w : batch) {
                db.prepare("SAVEPOINT call").run();
                bool keep = false;
                try {
                    keep = (*w->call)(ops);
                } catch (...) {
                    w->error = std::current_exception();
                }
                db.resetAll();
                if (!keep) db.prepare("ROLLBACK TO call").run();
                db.prepare("RELEASE call").run();
            }
            tx.commit();
        } catch (...) {
            // Nothing of the batch was committed: every call in it failed.
            for (PendingWrite* w : batch)
                if (!w->error) w->error = std::current_exception();
        }
    }

    std::unique_ptr<Connection> acquire() {
        {
            std::lock_guard lock(poolMutex_);
            if (!idle_.empty()) {
                auto db = std::move(idle_.back());
                idle_.pop_back();
                return db;
            }
        }
        // One connection per concurrent call; they stay open for reuse.
        return std::make_unique<Connection>(path_, false);
    }
    void release(std::unique_ptr<Connection> db) {
        std::lock_guard lock(poolMutex_);
        idle_.push_back(std::move(db));
    }

    std::string path_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex writeMutex_; // guards the queue below
    std::condition_variable written_;
    std::vector<PendingWrite*> queue_;
    bool batchRunning_ = false;
    std::unique_ptr<Connection> writer_;
};

} // namespace

std::unique_ptr<Engine> openSqliteEngine(const std::string& path) {
    return std::make_unique<SqliteEngine>(path);
}

} // namespace vantorly::server
