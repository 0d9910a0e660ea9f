/*
 * Implements the engine-independent parts of the store: picking an engine from the database text,
 * looking up columns by name, testing for emptiness and reporting failures. A failure splits in
 * two: the details go to stderr and a generic text goes back to the caller, joined by one random
 * reference.
 */
#include "Store.h"

#include <cstdio>
#include <random>

namespace vantorly::server {

namespace {
// A message as one log line: line breaks and other control characters (the
// engines' messages span lines and may quote the caller's text) escaped.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Comparing as unsigned keeps UTF-8 bytes such as 0xC3 intact; a signed char would be
        // negative there and count as a control character.
        if (c == '\n') {
            out += "\\n";
        } else if (std::uint8_t(c) < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(std::uint8_t(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

std::string reportStorageError(const StorageError& error, std::string_view where) {
    char ref[16];
    std::snprintf(ref, sizeof ref, "DB-%08x", unsigned(std::random_device{}()));
    const std::string line = "vantorly-server: database error [" + std::string(ref) + "] in " +
                             oneLine(where) + ": " + oneLine(error.what()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return "The database could not carry out the call (reference " + std::string(ref) +
           " in the server's log)";
}

const FieldInfo& RecordType::field(std::string_view name) const {
    for (const FieldInfo& f : fields)
        if (f.name == name) return f;
    throw std::logic_error("the table " + std::string(table) + " has no column " + std::string(name));
}

bool isPostgresUrl(std::string_view db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

Store::Store(std::string db) : db_(std::move(db)) {
    // Reads db_, since the parameter has already been moved from.
    engine_ = isPostgresUrl(db_) ? openPostgresEngine(db_) : openSqliteEngine(db_);
}

Store::~Store() = default;

bool Store::isEmpty() {
    return read([](Tx& tx) {
        bool empty = true;
        forEachRecordType([&]<class R>() {
            // After the first table with a record, the remaining ones are visited but not counted.
            if (empty && tx.count<R>() > 0) empty = false;
        });
        return empty;
    });
}

} // namespace vantorly::server
