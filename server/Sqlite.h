#pragma once
// A thin RAII layer over SQLite: a connection, prepared statements with bound
// parameters and a unit of work. Every failure throws StorageError with SQLite's text.
#include "Store.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vantorly::server {

class Statement;

class Connection {
public:
    // Opens (and with `create` creates) the file and applies the connection
    // settings every connection of the server shares: WAL, synchronous=NORMAL,
    // busy timeout, foreign keys off (links are by value), a memory map.
    Connection(const std::string& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(std::string_view sql);
    // A cached prepared statement for this SQL text (the text is always ours,
    // never built from input). The statement is reset before it is handed out.
    Statement& prepare(std::string_view sql);
    // Resets every cached statement, so no cursor is left open at commit.
    void resetAll();
    std::int64_t lastInsertId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }
    // The blob in `column` of the row `rowid` of `table` read straight from
    // the database pages into `out` (no statement, no intermediate copy of
    // the whole value). False when there is no such row.
    bool readBlob(const char* table, const char* column, std::int64_t rowid, std::string& out);

private:
    struct Cache;
    sqlite3* db_ = nullptr;
    Cache* cache_ = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bindText(int index, std::string_view value);
    void bindBlob(int index, std::string_view bytes);
    void bindNull(int index);
    // A list of IDs as the JSON array text that json_each() reads, so an IN
    // list is one prepared statement whatever its length.
    void bindIds(int index, std::span<const TID> ids);

    // True while there is a row.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string_view text(int column) const;
    std::string_view blob(int column) const;
    bool isNull(int column) const;
    // Rows changed by the last run.
    int changes() const;

private:
    [[noreturn]] void fail(const char* what) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string ids_; // the text bound by bindIds
};

// One unit of work: BEGIN (IMMEDIATE for writers) on construction, commit()
// explicit, rollback in the destructor when not committed.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Connection& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& db_;
    bool open_ = true;
};

} // namespace vantorly::server
