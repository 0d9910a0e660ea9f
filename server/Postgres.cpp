#include "Postgres.h"

#include <libpq-fe.h>

#include <bit>
#include <cstring>

namespace vantorly::server {

namespace {

// Type OIDs of the parameters we bind.
constexpr Oid Int8Oid = 20, TextOid = 25, Float8Oid = 701, ByteaOid = 17, Int8ArrayOid = 1016;

void putBE32(std::string& s, std::uint32_t v) {
    v = __builtin_bswap32(v);
    s.append(reinterpret_cast<const char*>(&v), 4);
}
void putBE64(std::string& s, std::uint64_t v) {
    v = __builtin_bswap64(v);
    s.append(reinterpret_cast<const char*>(&v), 8);
}
std::uint64_t getBE(const char* p, int len) {
    std::uint64_t v = 0;
    for (int i = 0; i < len; ++i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

} // namespace

// ---- connection ---------------------------------------------------------------

PgConnection::PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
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
    statements_.clear();
    PQfinish(conn_);
}

bool PgConnection::ok() const { return PQstatus(conn_) == CONNECTION_OK; }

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

void PgConnection::exec(const std::string& sql) {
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

PgStatement::~PgStatement() { PQclear(result_); }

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
        p.bytes.reserve(p.bytes.size() + ids.size() * 12);
        for (TID id : ids) {
            putBE32(p.bytes, 8);
            putBE64(p.bytes, std::uint64_t(id));
        }
    }
}

void PgStatement::execute() {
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
    PQexitPipelineMode(conn);
    if (!sent) {
        PQclear(begin);
        PQclear(statement);
        db_.fail(nullptr, sql_);
    }
    if (PQresultStatus(begin) != PGRES_COMMAND_OK) {
        PQclear(statement);
        db_.fail(begin, "BEGIN");
    }
    PQclear(begin);
    return statement;
}

bool PgStatement::step() {
    if (!result_) execute();
    return ++row_ < rows_;
}

void PgStatement::run() { execute(); }

void PgStatement::reset() {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    rows_ = 0;
    for (Param& p : params_) {
        p.bytes.clear();
        p.null = true;
    }
}

int PgStatement::changes() const {
    const char* n = result_ ? PQcmdTuples(result_) : "";
    return *n ? std::atoi(n) : 0;
}

std::int64_t PgStatement::int64(int column) const {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* p = PQgetvalue(result_, row_, column);
    int len = PQgetlength(result_, row_, column);
    std::uint64_t v = getBE(p, len);
    // Sign-extend the narrower integer types (INTEGER, SMALLINT; BOOLEAN is 0 or 1).
    if (len == 4) return std::int32_t(std::uint32_t(v));
    if (len == 2) return std::int16_t(std::uint16_t(v));
    return std::int64_t(v);
}

double PgStatement::real(int column) const {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* p = PQgetvalue(result_, row_, column);
    int len = PQgetlength(result_, row_, column);
    if (len == 4) return double(std::bit_cast<float>(std::uint32_t(getBE(p, 4))));
    return std::bit_cast<double>(getBE(p, 8));
}

std::string_view PgStatement::text(int column) const {
    return std::string_view(PQgetvalue(result_, row_, column),
                            std::size_t(PQgetlength(result_, row_, column)));
}

bool PgStatement::isNull(int column) const { return PQgetisnull(result_, row_, column) != 0; }

} // namespace vantorly::server
