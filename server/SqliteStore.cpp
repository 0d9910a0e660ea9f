// The SQLite engine: one file in WAL mode. Readers run in parallel, each on a
// connection of its own from a pool; writes go through one connection in
// batches: calls that arrive while a batch commits wait and then share the
// next transaction, each inside a savepoint of its own, so one call's failure
// rolls back only that call. A call's answer is given only after its batch
// committed.
//
// Checkpoints (copying the WAL back into the database file and syncing it)
// run on a thread of their own, not inside the commit of the call that
// crossed the WAL's size mark: a 64 MiB document's checkpoint took longer
// than the rest of its SaveDoc. They are SQLite's passive checkpoints as
// before, so what a commit guarantees is unchanged.
#include "Sqlite.h"
#include "SqlTx.h"
#include "StockLedger.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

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
    SqliteEngine(std::string path, std::size_t checkpointPages)
        : path_(std::move(path)), checkpointPages_(std::max<std::size_t>(checkpointPages, 1)) {
        writer_ = std::make_unique<Connection>(path_, true);
        migrate(*writer_);
        // Replaces SQLite's own checkpoint after commit on this connection.
        sqlite3_wal_hook(writer_->handle(), &SqliteEngine::walCommitted, this);
        checkpointer_ = std::thread([this] { checkpointLoop(); });
    }
    ~SqliteEngine() override {
        {
            std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWanted_.notify_all();
        checkpointer_.join();
        // The writer's close checkpoints what is left.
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
    // After each commit of the writer, with the WAL's length in pages.
    static int walCommitted(void* self, sqlite3* db, const char* /*schema*/, int pages) {
        auto& e = *static_cast<SqliteEngine*>(self);
        if (std::size_t(pages) < e.checkpointPages_) return SQLITE_OK;
        std::unique_lock lock(e.checkpointMutex_);
        if (std::size_t(pages) >= e.checkpointPages_ * InlineCheckpointFactor) {
            // Writes arrive faster than the checkpoints copy them (the WAL
            // starts over only once a checkpoint has caught up): the writer
            // waits for the running one and catches up itself, as SQLite
            // would, so the WAL stays bounded.
            e.checkpointDone_.wait(lock, [&] { return !e.checkpointRunning_; });
            e.checkpointDue_ = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return SQLITE_OK;
        }
        e.checkpointDue_ = true;
        lock.unlock();
        e.checkpointWanted_.notify_one();
        return SQLITE_OK;
    }
    void checkpointLoop() {
        std::unique_ptr<Connection> db;
        std::unique_lock lock(checkpointMutex_);
        for (;;) {
            checkpointWanted_.wait(lock, [&] { return checkpointDue_ || stopping_; });
            if (stopping_) break;
            checkpointDue_ = false;
            checkpointRunning_ = true;
            lock.unlock();
            try {
                if (!db) db = std::make_unique<Connection>(path_, false);
                // A failure (busy, I/O) leaves the WAL as it is; the next commit past the mark asks again.
                sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            } catch (const StorageError&) {
            }
            lock.lock();
            checkpointRunning_ = false;
            checkpointDone_.notify_all();
        }
        lock.unlock();
        db.reset();
    }
    static constexpr std::size_t InlineCheckpointFactor = 8;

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
        // Version 2: the stock ledger, opened with the levels the items hold.
        if (version < 2) {
            db.exec(RecordSql{recordType<TOrmStockMove>(), SqliteDialect}.createTable());
            db.exec(StockMoveIndexSql);
            db.exec(openingLevelsSql(TimeLogNowUtc().value));
        }
        // Version 3: sessions and the login brake in the database, shared by
        // every server process on it and kept across restarts.
        if (version < 3)
            for (const std::string& sql : sessionTablesSql(SqliteDialect))
                db.exec(sql);
        // Later versions add their steps here: if (version < 4) { ... }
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
    const std::size_t checkpointPages_;
    std::mutex checkpointMutex_; // guards the flags below
    std::condition_variable checkpointWanted_, checkpointDone_;
    bool checkpointDue_ = false;
    bool checkpointRunning_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

} // namespace

std::unique_ptr<Engine> openSqliteEngine(const std::string& path, std::size_t checkpointPages) {
    return std::make_unique<SqliteEngine>(path, checkpointPages);
}

} // namespace vantorly::server
