// The PostgreSQL engine. Each call runs on a connection of its own from a
// pool; a writing call is one transaction (READ COMMITTED, the rows it reads
// held with FOR UPDATE), so writers of this and of other server processes on
// the same database really run in parallel. A call that meets a deadlock or
// a serialisation failure is run again from its start. Reading calls run
// without a transaction block: each of their statements sees committed data.
#include "Postgres.h"
#include "SqlTx.h"
#include "StockLedger.h"

#include <condition_variable>
#include <mutex>

namespace vantorly::server {

namespace {

const Dialect PgDialect{true};

// The key of the advisory lock that migrations run under, so two servers
// starting at once on one database cannot both migrate.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(7401100200)";

// Tables besides the records, and the indexes: every owner ID and status
// column. Document contents are stored uncompressed (they are mostly
// compressed formats already) and out of line.
constexpr const char* ExtraTables[] = {
    "CREATE TABLE IF NOT EXISTS \"JobDocContent\"(\"DocID\" BIGINT PRIMARY KEY, \"Content\" BYTEA NOT NULL)",
    "CREATE TABLE IF NOT EXISTS \"StockDocContent\"(\"DocID\" BIGINT PRIMARY KEY, \"Content\" BYTEA NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS \"SiteDocContent\"(\"DocID\" BIGINT PRIMARY KEY, \"Content\" BYTEA NOT NULL)",
    "ALTER TABLE \"JobDocContent\" ALTER COLUMN \"Content\" SET STORAGE EXTERNAL",
    "ALTER TABLE \"StockDocContent\" ALTER COLUMN \"Content\" SET STORAGE EXTERNAL",
    "ALTER TABLE \"SiteDocContent\" ALTER COLUMN \"Content\" SET STORAGE EXTERNAL",
    "CREATE TABLE IF NOT EXISTS \"UserPassword\"(\"UserID\" BIGINT PRIMARY KEY, \"Hash\" TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS \"StockByType\" ON \"Stock\"(\"StockType\",\"Status\")",
    "CREATE INDEX IF NOT EXISTS \"StockByStatus\" ON \"Stock\"(\"Status\")",
    "CREATE INDEX IF NOT EXISTS \"StockByBin\" ON \"Stock\"(\"Bin\")",
    "CREATE INDEX IF NOT EXISTS \"StockBySupplier\" ON \"Stock\"(\"Supplier\")",
    "CREATE INDEX IF NOT EXISTS \"JobByStatus\" ON \"Job\"(\"JobStatus\")",
    "CREATE INDEX IF NOT EXISTS \"JobItemByJob\" ON \"JobItem\"(\"JobID\")",
    "CREATE INDEX IF NOT EXISTS \"JobItemByStock\" ON \"JobItem\"(\"StockID\")",
    "CREATE INDEX IF NOT EXISTS \"SiteItemBySite\" ON \"SiteItem\"(\"SiteID\")",
    "CREATE INDEX IF NOT EXISTS \"SiteItemByStock\" ON \"SiteItem\"(\"StockID\")",
    "CREATE INDEX IF NOT EXISTS \"JobDocByJob\" ON \"JobDoc\"(\"JobID\")",
    "CREATE INDEX IF NOT EXISTS \"StockDocByStock\" ON \"StockDoc\"(\"StockID\")",
    "CREATE INDEX IF NOT EXISTS \"SiteDocBySite\" ON \"SiteDoc\"(\"SiteID\")",
};

// The password goes in ~/.pgpass or PGPASSFILE, never on the command line
// (where every user of the machine can read it).
void refusePassword(const std::string& url) {
    std::string_view rest = std::string_view(url).substr(url.find("://") + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    std::size_t at = authority.rfind('@');
    bool inUserInfo =
        at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos;
    std::size_t query = rest.find('?');
    bool inQuery =
        query != std::string_view::npos && (rest.find("password=", query) != std::string_view::npos);
    if (inUserInfo || inQuery)
        throw StorageError("the database URL must not carry a password: put it in ~/.pgpass or the file "
                           "PGPASSFILE names");
}

class PostgresEngine final : public Engine {
public:
    static constexpr std::size_t MaxConnections = 32;

    explicit PostgresEngine(std::string url) : url_(std::move(url)) {
        refusePassword(url_);
        auto db = std::make_unique<PgConnection>(url_);
        migrate(*db);
        idle_.push_back(std::move(db));
        open_ = 1;
    }

    void read(const std::function<void(Tx&)>& call) override {
        Lease lease(*this);
        SqlTx<PgConnection> ops(*lease.db, PgDialect, false);
        call(ops);
    }

    void write(const std::function<bool(Tx&)>& call) override {
        Lease lease(*this);
        PgConnection& db = *lease.db;
        for (int attempt = 1;; ++attempt) {
            try {
                db.beginWithNextStatement();
                SqlTx<PgConnection> ops(db, PgDialect, true);
                bool keep = call(ops);
                if (keep)
                    db.commit();
                else
                    db.rollback();
                return;
            } catch (const PgError& e) {
                rollback(db);
                if (!e.retryable() || attempt >= 5) throw;
            } catch (...) {
                rollback(db);
                throw;
            }
        }
    }

    void analyze() override {
        Lease lease(*this);
        lease.db->exec("ANALYZE");
    }

    std::string_view name() const override { return "PostgreSQL"; }

private:
    struct Lease {
        explicit Lease(PostgresEngine& e) : engine(e), db(e.acquire()) {}
        ~Lease() { engine.release(std::move(db)); }
        PostgresEngine& engine;
        std::unique_ptr<PgConnection> db;
    };

    static void rollback(PgConnection& db) {
        try {
            if (db.ok()) db.rollback();
        } catch (...) {
            // a lost connection is dropped when it goes back to the pool
        }
    }

    void migrate(PgConnection& db) {
        db.exec("BEGIN");
        try {
            db.exec(MigrationLock);
            db.exec("CREATE TABLE IF NOT EXISTS \"SchemaVersion\"(\"Version\" BIGINT NOT NULL)");
            PgStatement& get = db.prepare("SELECT \"Version\" FROM \"SchemaVersion\"");
            int version = get.step() ? int(get.int64(0)) : 0;
            get.reset();
            if (version > Store::SchemaVersion)
                throw StorageError("the database has schema version " + std::to_string(version) +
                                   ", newer than this server's " + std::to_string(Store::SchemaVersion));
            if (version < 1) {
                forEachRecordType([&]<class R>() {
                    db.exec(RecordSql{recordType<R>(), PgDialect}.createTable());
                });
                for (const char* sql : ExtraTables)
                    db.exec(sql);
                db.exec("CREATE INDEX IF NOT EXISTS \"UserByName\" ON \"User\"(" +
                        Dialect::asciiLower("\"UserName\"") + ")");
            }
            // Version 2: the stock ledger, opened with the levels the items hold.
            if (version < 2) {
                db.exec(RecordSql{recordType<TOrmStockMove>(), PgDialect}.createTable());
                db.exec(StockMoveIndexSql);
                db.exec(openingLevelsSql(TimeLogNowUtc().value));
            }
            // Version 3: sessions and the login brake in the database, shared by
            // every server process on it and kept across restarts.
            if (version < 3)
                for (const std::string& sql : sessionTablesSql(PgDialect))
                    db.exec(sql);
            // Later versions add their steps here: if (version < 4) { ... }
            if (version != Store::SchemaVersion) {
                db.exec("DELETE FROM \"SchemaVersion\"");
                db.exec("INSERT INTO \"SchemaVersion\"(\"Version\") VALUES(" +
                        std::to_string(Store::SchemaVersion) + ")");
            }
            db.exec("COMMIT");
        } catch (...) {
            rollback(db);
            throw;
        }
    }

    std::unique_ptr<PgConnection> acquire() {
        std::unique_lock lock(poolMutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || open_ < MaxConnections; });
        if (!idle_.empty()) {
            auto db = std::move(idle_.back());
            idle_.pop_back();
            return db;
        }
        ++open_;
        lock.unlock();
        try {
            return std::make_unique<PgConnection>(url_);
        } catch (...) {
            lock.lock();
            --open_;
            freed_.notify_one();
            throw;
        }
    }
    void release(std::unique_ptr<PgConnection> db) {
        // Rows a failed call left unread are read and dropped first.
        if (db) db->dropStream();
        std::lock_guard lock(poolMutex_);
        if (db && db->ok())
            idle_.push_back(std::move(db));
        else
            --open_; // lost: the next call opens a new one
        freed_.notify_one();
    }

    std::string url_;
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t open_ = 0;
};

} // namespace

std::unique_ptr<Engine> openPostgresEngine(const std::string& url) {
    return std::make_unique<PostgresEngine>(url);
}

} // namespace vantorly::server
