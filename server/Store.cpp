#include "Store.h"

#include "RecordSql.h"

namespace vantorly::server {

namespace {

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

} // namespace

Store::Store(std::string path) : path_(std::move(path)) {
    writer_ = std::make_unique<Connection>(path_, true);
    migrate(*writer_);
}

Store::~Store() = default;

void Store::migrate(Connection& db) {
    Transaction tx(db, Transaction::Kind::Write);
    db.exec("CREATE TABLE IF NOT EXISTS \"SchemaVersion\"(\"Version\" INTEGER NOT NULL)");
    Statement& get = db.prepare("SELECT \"Version\" FROM \"SchemaVersion\"");
    int version = get.step() ? int(get.int64(0)) : 0;
    get.reset();
    if (version > SchemaVersion)
        throw DbError("the database " + path_ + " has schema version " + std::to_string(version) +
                      ", newer than this server's " + std::to_string(SchemaVersion));
    if (version < 1) {
        forEachRecordType([&]<class R>() { db.exec(Sql<R>::createTable()); });
        for (const char* sql : ExtraTables)
            db.exec(sql);
        db.exec("DELETE FROM \"SchemaVersion\"");
        db.exec("INSERT INTO \"SchemaVersion\"(\"Version\") VALUES(1)");
    }
    // Later versions add their steps here: if (version < 2) { ... }
    tx.commit();
}

void Store::runWrite(const std::function<bool(Connection&)>& call) {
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

void Store::runBatch(std::vector<PendingWrite*>& batch) {
    Connection& db = *writer_;
    try {
        Transaction tx(db, Transaction::Kind::Write);
        for (PendingWrite* w : batch) {
            db.prepare("SAVEPOINT call").run();
            bool keep = false;
            try {
                keep = (*w->call)(db);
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

bool Store::isEmpty() {
    return read([](Connection& db) {
        bool empty = true;
        forEachRecordType([&]<class R>() {
            Statement& st =
                db.prepare("SELECT EXISTS(SELECT 1 FROM \"" + std::string(tableName<R>()) + "\")");
            if (st.step() && st.int64(0) != 0) empty = false;
            st.reset();
        });
        return empty;
    });
}

std::unique_ptr<Connection> Store::acquire() {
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

void Store::release(std::unique_ptr<Connection> db) {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(db));
}

} // namespace vantorly::server
