#pragma once
// A thin RAII layer over libpq: a connection, prepared statements with bound
// parameters (binary, so numbers and bytes go through unchanged) and results
// read in binary. Long lists can instead be streamed (streamRows): read row
// by row as the server sends them. Every failure throws PgError with the
// server's text and its SQLSTATE.
#include "Store.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vantorly::server {

class PgError : public StorageError {
public:
    PgError(const std::string& message, std::string sqlState)
        : StorageError(message), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }
    // A deadlock or a serialisation failure: the transaction may simply be run again.
    bool retryable() const { return sqlState_ == "40P01" || sqlState_ == "40001"; }

private:
    std::string sqlState_;
};

class PgConnection;

class PgStatement {
public:
    PgStatement(PgConnection& db, std::string name, std::string sql);
    ~PgStatement();
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    // Parameters are numbered from 1.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bindText(int index, std::string_view value);
    void bindBlob(int index, std::string_view bytes);
    void bindNull(int index);
    // A BIGINT[] (for = ANY(...)).
    void bindIds(int index, std::span<const TID> ids);

    // The rows of the next step() come as a stream (COPY ... TO STDOUT in
    // binary) instead of one result: each row is read as it arrives, while
    // the server is still sending the next ones, and never copied into a
    // libpq result (which costs more than the rows' use). For a read
    // outside a transaction block whose parameters are all integers, ID
    // lists or NULL (they go into the COPY's text as literals, since COPY
    // takes no parameters); any other statement runs as before. Until the
    // last row is read the connection runs nothing else.
    void streamRows() { streamWanted_ = true; }

    // Runs the statement at the first call; true while there is a row.
    bool step();
    // Runs a statement and drops its rows.
    void run();
    // Drops the result and the bindings.
    void reset();
    // Rows changed by the last run.
    int changes() const;

    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string_view text(int column) const;
    std::string_view blob(int column) const { return text(column); }
    bool isNull(int column) const;

private:
    friend class PgConnection;
    struct Param {
        std::string bytes;
        unsigned type = 0; // Oid; 0 for NULL (the server infers it)
        bool null = true;
    };
    Param& param(int index);
    void execute();
    // The COPY of the statement with its parameters as literals; false when
    // a parameter cannot be written as one.
    bool copyText(std::string& out) const;
    void startStream(const std::string& copy);
    bool nextStreamedRow();
    // Reads what is left of an open stream, so the connection can be used again.
    void endStream() noexcept;
    // A column of the streamed row: its bytes, or a null data pointer for NULL.
    struct Column {
        const char* data = nullptr;
        int length = 0;
    };
    pg_result* executeAfterBegin(int n, const char* const* values, const int* lengths, const int* formats);

    PgConnection& db_;
    std::string name_, sql_;
    bool prepared_ = false;
    std::vector<Param> params_;
    pg_result* result_ = nullptr;
    int row_ = -1, rows_ = 0;
    bool streamWanted_ = false;
    bool streaming_ = false;   // a COPY of this statement is being read
    bool streamEnded_ = false; // its last row was read
    bool streamHeader_ = false; // the stream's header has been read
    char* rowData_ = nullptr;  // the streamed row (libpq's buffer)
    std::vector<Column> columns_;
};

class PgConnection {
public:
    // `url` is a postgresql:// URL (libpq reads the password from ~/.pgpass or PGPASSFILE).
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs SQL text of our own without parameters (several statements allowed).
    void exec(const std::string& sql);
    // A cached prepared statement for this SQL text, reset.
    PgStatement& prepare(const std::string& sql);
    // False once the connection to the server is lost.
    bool ok() const;
    // Starts a transaction with the next statement, in the same round trip
    // (BEGIN and the statement sent together).
    void beginWithNextStatement() { beginPending_ = true; }
    // Ends the transaction; nothing to send when no statement ran in it.
    void commit() { finish("COMMIT"); }
    void rollback() { finish("ROLLBACK"); }
    // True once, for the statement that has to send the pending BEGIN.
    bool takePendingBegin() { return std::exchange(beginPending_, false); }
    pg_conn* handle() const { return conn_; }
    // Reads and drops what is left of rows being streamed (a call that
    // stopped early, by an error), so the connection can serve the next one.
    void dropStream() noexcept;

    // Throws PgError for a failed result (and frees it).
    [[noreturn]] void fail(pg_result* result, std::string_view what);

private:
    friend class PgStatement;
    void finish(const char* sql) {
        if (takePendingBegin()) return;
        exec(sql);
    }
    // Nothing may run while another statement's rows are being streamed.
    void checkNotStreaming(const PgStatement* self) const;
    pg_conn* conn_ = nullptr;
    // The statement whose rows are being streamed, if any.
    PgStatement* streaming_ = nullptr;
    bool beginPending_ = false;
    std::map<std::string, std::unique_ptr<PgStatement>, std::less<>> statements_;
};

} // namespace vantorly::server
