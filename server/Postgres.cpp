#include "Postgres.h"

#include <libpq-fe.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace vantorly::server {

namespace {

// Type OIDs of the parameters we bind.
constexpr Oid Int8Oid = 20, TextOid = 25, Float8Oid = 701, ByteaOid = 17, Int8ArrayOid = 1016;

// PostgreSQL's binary format is big-endian; the swap produces it from a little-endian host, so 1
// is sent as 00 00 00 01.
void putBE32(std::string& s, std::uint32_t v) {
    v = __builtin_bswap32(v);
    s.append(reinterpret_cast<const char*>(&v), 4);
}
void putBE64(std::string& s, std::uint64_t v) {
    v = __builtin_bswap64(v);
    s.append(reinterpret_cast<const char*>(&v), 8);
}
// Builds the value from the most significant byte down: 01 02 gives 258. The cast to uint8_t keeps
// bytes from 0x80 up from being sign-extended.
std::uint64_t getBE(const char* p, int len) {
    std::uint64_t v = 0;
    for (int i = 0; i < len; ++i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

// A signed integer of 1 (BOOLEAN), 2, 4 or 8 bytes in network order.
std::int64_t getInt(const char* p, int len) {
    std::uint64_t v = getBE(p, len);
    // Sign-extend the narrower integer types (INTEGER, SMALLINT; BOOLEAN is 0 or 1).
    if (len == 4) return std::int32_t(std::uint32_t(v));
    if (len == 2) return std::int16_t(std::uint16_t(v));
    return std::int64_t(v);
}

double getReal(const char* p, int len) {
    if (len == 4) return double(std::bit_cast<float>(std::uint32_t(getBE(p, 4))));
    return std::bit_cast<double>(getBE(p, 8));
}

void appendInt(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The first bytes of a binary COPY stream: signature, flags, header extension length.
constexpr char CopySignature[] = "PGCOPY\n\377\r\n";
constexpr int CopyHeaderBytes = 11 + 4 + 4;

[[noreturn]] void malformedRow(const std::string& sql) {
    throw StorageError("malformed row in the answer to " + sql);
}

} // namespace

// ---- connection ---------------------------------------------------------------

PgConnection::PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        // The message was copied first because libpq's text belongs to the connection. The
        // destructor does not run when a constructor throws, so the connection is closed here.
        PQfinish(conn_);
        conn_ = nullptr;
        throw StorageError("cannot connect to " + url + ": " + msg);
    }
    // Our own messages only; never the server's notices on stderr.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    exec("SET client_encoding='UTF8'; SET TIME ZONE 'UTC'");
}

PgConnection::~PgConnection() {
    // The statements refer to this connection, so they are destroyed while it still exists.
    statements_.clear();
    PQfinish(conn_);
}

bool PgConnection::ok() const { return PQstatus(conn_) == CONNECTION_OK; }

// Takes over the result and does not return. A null result is allowed: the message then comes from
// the connection and the SQLSTATE stays empty.
void PgConnection::fail(PGresult* result, std::string_view what) {
    std::string state, msg;
    if (result) {
        if (const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = s;
        msg = PQresultErrorMessage(result);
    }
    if (msg.empty()) msg = PQerrorMessage(conn_);
    PQclear(result);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    throw PgError(std::string(what) + ": " + msg, state);
}

void PgConnection::checkNotStreaming(const PgStatement* self) const {
    if (streaming_ && streaming_ != self)
        throw std::logic_error("a statement ran while another statement's rows were being streamed");
}

void PgConnection::dropStream() noexcept {
    if (streaming_) streaming_->endStream();
}

void PgConnection::exec(const std::string& sql) {
    checkNotStreaming(nullptr);
    PGresult* r = PQexec(conn_, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r, sql);
    PQclear(r);
}

PgStatement& PgConnection::prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_
                 .emplace(sql, std::make_unique<PgStatement>(
                                   *this, std::string("s").append(std::to_string(statements_.size())), sql))
                 .first;
    it->second->reset();
    return *it->second;
}

// ---- statement ------------------------------------------------------------------

PgStatement::PgStatement(PgConnection& db, std::string name, std::string sql)
    : db_(db), name_(std::move(name)), sql_(std::move(sql)) {}

PgStatement::~PgStatement() {
    // An open stream is not read to its end: the connection is going.
    PQfreemem(rowData_);
    PQclear(result_);
}

// Index 1 is $1 and is stored at position 0. The returned reference holds until a higher index
// makes the vector grow.
PgStatement::Param& PgStatement::param(int index) {
    if (std::size_t(index) > params_.size()) params_.resize(std::size_t(index));
    Param& p = params_[std::size_t(index - 1)];
    p.bytes.clear();
    p.null = false;
    return p;
}

void PgStatement::bind(int index, std::int64_t value) {
    Param& p = param(index);
    p.type = Int8Oid;
    putBE64(p.bytes, std::uint64_t(value));
}
void PgStatement::bind(int index, double value) {
    Param& p = param(index);
    p.type = Float8Oid;
    putBE64(p.bytes, std::bit_cast<std::uint64_t>(value));
}
void PgStatement::bindText(int index, std::string_view value) {
    Param& p = param(index);
    p.type = TextOid;
    p.bytes.assign(value);
}
void PgStatement::bindBlob(int index, std::string_view bytes) {
    Param& p = param(index);
    p.type = ByteaOid;
    p.bytes.assign(bytes);
}
// The type is left alone; execute() passes 0 for a null parameter when preparing, which lets the
// server infer it.
void PgStatement::bindNull(int index) {
    Param& p = param(index);
    p.null = true;
}
void PgStatement::bindIds(int index, std::span<const TID> ids) {
    Param& p = param(index);
    p.type = Int8ArrayOid;
    // The binary array form: dimensions, flags, element type, then length and bound, then the elements.
    putBE32(p.bytes, ids.empty() ? 0 : 1);
    putBE32(p.bytes, 0);
    putBE32(p.bytes, Int8Oid);
    if (!ids.empty()) {
        putBE32(p.bytes, std::uint32_t(ids.size()));
        putBE32(p.bytes, 1);
        // An element takes 12 bytes, 4 for its length and 8 for its value. Two ids make 20 bytes
        // of header plus 24, 44 in all; an empty list is just the first 12 bytes.
        p.bytes.reserve(p.bytes.size() + ids.size() * 12);
        for (TID id : ids) {
            putBE32(p.bytes, 8);
            putBE64(p.bytes, std::uint64_t(id));
        }
    }
}

void PgStatement::execute() {
    db_.checkNotStreaming(this);
    PGconn* conn = db_.handle();
    const int n = int(params_.size());
    if (!prepared_) {
        std::vector<Oid> types(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i)
            types[i] = params_[i].null ? 0 : params_[i].type;
        PGresult* r = PQprepare(conn, name_.c_str(), sql_.c_str(), n, types.data());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) db_.fail(r, "cannot prepare " + sql_);
        PQclear(r);
        prepared_ = true;
    }
    std::vector<const char*> values(params_.size());
    std::vector<int> lengths(params_.size()), formats(params_.size(), 1);
    for (std::size_t i = 0; i < params_.size(); ++i) {
        // A zero-length value still needs a non-null pointer (null means SQL NULL).
        values[i] = params_[i].null ? nullptr : (params_[i].bytes.empty() ? "" : params_[i].bytes.data());
        lengths[i] = int(params_[i].bytes.size());
    }
    PQclear(result_);
    result_ = nullptr;
    if (db_.takePendingBegin())
        result_ = executeAfterBegin(n, values.data(), lengths.data(), formats.data());
    else
        result_ = PQexecPrepared(conn, name_.c_str(), n, values.data(), lengths.data(), formats.data(), 1);
    ExecStatusType st = PQresultStatus(result_);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        PGresult* r = result_;
        result_ = nullptr;
        db_.fail(r, sql_);
    }
    rows_ = PQntuples(result_);
    row_ = -1;
}

// BEGIN and this statement in one round trip (libpq's pipeline mode): the
// BEGIN's result, then the statement's, then the pipeline's end. A failure
// of either leaves the transaction aborted, as a failing statement would.
PGresult* PgStatement::executeAfterBegin(int n, const char* const* values, const int* lengths,
                                         const int* formats) {
    PGconn* conn = db_.handle();
    if (PQenterPipelineMode(conn) != 1) db_.fail(nullptr, "pipeline mode");
    bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 1) == 1 &&
                PQsendQueryPrepared(conn, name_.c_str(), n, values, lengths, formats, 1) == 1 &&
                PQpipelineSync(conn) == 1;
    PGresult* begin = nullptr;
    PGresult* statement = nullptr;
    // Every result up to the end of the pipeline is read, whatever happened.
    for (int part = 0; sent;) {
        PGresult* r = PQgetResult(conn);
        // A null ends one command's results, so part is 0 for BEGIN and 1 for the statement.
        if (!r) {
            ++part; // the end of one command's results
            continue;
        }
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        PGresult*& slot = part == 0 ? begin : statement;
        if (!slot)
            slot = r;
        else
            PQclear(r);
    }
    // Leaving pipeline mode works only when no results are pending, hence the reading up to the
    // sync above.
    PQexitPipelineMode(conn);
    if (!sent) {
        PQclear(begin);
        PQclear(statement);
        db_.fail(nullptr, sql_);
    }
    // Checked first because a failed BEGIN also makes the server skip the statement, whose own
    // result would hide the cause. A statement's failure is left to execute().
    if (PQresultStatus(begin) != PGRES_COMMAND_OK) {
        PQclear(statement);
        db_.fail(begin, "BEGIN");
    }
    PQclear(begin);
    return statement;
}

bool PgStatement::step() {
    if (streaming_) return nextStreamedRow();
    if (streamEnded_) return false;
    if (!result_) {
        if (std::exchange(streamWanted_, false)) {
            std::string copy;
            // Inside a transaction block (a writing call) the rows come as
            // one result as before: the call's other statements follow them.
            if (!db_.beginPending_ && copyText(copy) &&
                PQtransactionStatus(db_.handle()) == PQTRANS_IDLE) {
                startStream(copy);
                return nextStreamedRow();
            }
        }
        execute();
    }
    return ++row_ < rows_;
}

// Executes again even when a result is present, unlike step().
void PgStatement::run() { execute(); }

// The statement's text with $n replaced by the bound value as a literal of
// its type. Only values we encoded ourselves from numbers go in (integers,
// lists of IDs, NULL), so no text that came from a request ever becomes
// part of the SQL. Quoted literals and names in the text are copied as
// they are.
bool PgStatement::copyText(std::string& out) const {
    out = "COPY (";
    out.reserve(sql_.size() + 64);
    for (std::size_t i = 0; i < sql_.size();) {
        const char c = sql_[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = sql_.find(c, i + 1);
            if (close == std::string::npos) return false;
            out.append(sql_, i, close + 1 - i); // a doubled quote is two quoted spans in a row
            i = close + 1;
            continue;
        }
        if (c != '$' || i + 1 >= sql_.size() || sql_[i + 1] < '0' || sql_[i + 1] > '9') {
            out += c;
            ++i;
            continue;
        }
        std::size_t index = 0;
        ++i;
        while (i < sql_.size() && sql_[i] >= '0' && sql_[i] <= '9')
            index = index * 10 + std::size_t(sql_[i++] - '0');
        if (index == 0 || index > params_.size()) return false;
        const Param& p = params_[index - 1];
        if (p.null) {
            out += "NULL";
        } else if (p.type == Int8Oid && p.bytes.size() == 8) {
            out += '\'';
            appendInt(out, std::int64_t(getBE(p.bytes.data(), 8)));
            out += "'::BIGINT";
        } else if (p.type == Int8ArrayOid && p.bytes.size() >= 12) {
            // The binary array form that bindIds wrote.
            const char* b = p.bytes.data();
            const std::size_t count = getBE(b, 4) == 0 ? 0 : getBE(b + 12, 4);
            if (p.bytes.size() != (count ? 20 + count * 12 : 12)) return false;
            out += "'{";
            for (std::size_t k = 0; k < count; ++k) {
                if (k) out += ',';
                appendInt(out, std::int64_t(getBE(b + 20 + k * 12 + 4, 8)));
            }
            out += "}'::BIGINT[]";
        } else {
            return false;
        }
    }
    out += ") TO STDOUT (FORMAT binary)";
    return true;
}

void PgStatement::startStream(const std::string& copy) {
    PGresult* r = PQexec(db_.handle(), copy.c_str());
    if (PQresultStatus(r) != PGRES_COPY_OUT) db_.fail(r, sql_);
    PQclear(r);
    streaming_ = true;
    streamHeader_ = false;
    db_.streaming_ = this;
}

// One row of the stream into columns_; false after the last one. The
// server sends each row as one message, the stream's header in front of
// the first and the end mark as a message of its own.
bool PgStatement::nextStreamedRow() {
    PGconn* conn = db_.handle();
    for (;;) {
        PQfreemem(rowData_);
        rowData_ = nullptr;
        const int length = PQgetCopyData(conn, &rowData_, 0);
        if (length == -1) {
            // The COPY's own result: its success, or the error that ended it.
            streaming_ = false;
            streamEnded_ = true;
            db_.streaming_ = nullptr;
            PGresult* r = PQgetResult(conn);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok) {
                while (PGresult* more = PQgetResult(conn))
                    PQclear(more);
                db_.fail(r, sql_);
            }
            PQclear(r);
            while (PGresult* more = PQgetResult(conn))
                PQclear(more);
            return false;
        }
        if (length < 0) {
            streaming_ = false;
            db_.streaming_ = nullptr;
            db_.fail(PQgetResult(conn), sql_);
        }
        const char* p = rowData_;
        const char* end = p + length;
        if (!streamHeader_) {
            if (end - p < CopyHeaderBytes || std::memcmp(p, CopySignature, 11) != 0) malformedRow(sql_);
            const std::uint64_t extension = getBE(p + 15, 4);
            p += CopyHeaderBytes;
            if (std::uint64_t(end - p) < extension) malformedRow(sql_);
            p += extension;
            streamHeader_ = true;
        }
        if (p == end) continue;
        if (end - p < 2) malformedRow(sql_);
        const int fields = int(std::int16_t(std::uint16_t(getBE(p, 2))));
        p += 2;
        if (fields == -1) continue; // the end mark; the end of the data follows
        if (fields < 0) malformedRow(sql_);
        columns_.resize(std::size_t(fields));
        for (Column& c : columns_) {
            if (end - p < 4) malformedRow(sql_);
            const int n = int(std::int32_t(std::uint32_t(getBE(p, 4))));
            p += 4;
            if (n == -1) {
                c = Column{};
                continue;
            }
            if (n < 0 || end - p < n) malformedRow(sql_);
            c = Column{p, n};
            p += n;
        }
        if (p != end) malformedRow(sql_);
        return true;
    }
}

void PgStatement::endStream() noexcept {
    PGconn* conn = db_.handle();
    if (streaming_) {
        streaming_ = false;
        db_.streaming_ = nullptr;
        char* data = nullptr;
        for (;;) {
            PQfreemem(rowData_);
            rowData_ = nullptr;
            if (PQgetCopyData(conn, &data, 0) < 0) break;
            PQfreemem(data);
            data = nullptr;
        }
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
    }
    PQfreemem(rowData_);
    rowData_ = nullptr;
    columns_.clear();
}

void PgStatement::reset() {
    endStream();
    streamWanted_ = false;
    streamEnded_ = false;
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    rows_ = 0;
    for (Param& p : params_) {
        p.bytes.clear();
        p.null = true;
    }
}

// PQcmdTuples gives an empty string for commands without a row count, which becomes 0.
int PgStatement::changes() const {
    const char* n = result_ ? PQcmdTuples(result_) : "";
    return *n ? std::atoi(n) : 0;
}

// A numeric column's NULL has no bytes, so it reads as 0 without asking.
std::int64_t PgStatement::int64(int column) const {
    if (streaming_) {
        const Column& c = columns_.at(std::size_t(column));
        return c.data ? getInt(c.data, c.length) : 0;
    }
    return getInt(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
}

double PgStatement::real(int column) const {
    if (streaming_) {
        const Column& c = columns_.at(std::size_t(column));
        return c.data ? getReal(c.data, c.length) : 0;
    }
    const int len = PQgetlength(result_, row_, column);
    return len ? getReal(PQgetvalue(result_, row_, column), len) : 0;
}

std::string_view PgStatement::text(int column) const {
    if (streaming_) {
        const Column& c = columns_.at(std::size_t(column));
        return c.data ? std::string_view(c.data, std::size_t(c.length)) : std::string_view();
    }
    return std::string_view(PQgetvalue(result_, row_, column),
                            std::size_t(PQgetlength(result_, row_, column)));
}

bool PgStatement::isNull(int column) const {
    if (streaming_) return columns_.at(std::size_t(column)).data == nullptr;
    return PQgetisnull(result_, row_, column) != 0;
}

} // namespace vantorly::server
