/*
 * Copies one record type after another inside a single write on the target, while the source is
 * read in separate calls. For each type the rows go in first, then the ID restart, then what hangs
 * on those rows: contents for documents, hashes for users. A second pass after the write counts
 * both sides and leaves comparing them to the caller.
 */
#include "StoreCopy.h"

namespace vantorly::server {

namespace {

template <class Doc> void copyContents(Store& from, Tx& to, const std::vector<Doc>& docs) {
    // Shared by all rounds, yet one document's bytes never land under another ID: putContent runs
    // only when getContent returned true.
    std::string bytes;
    for (const Doc& d : docs) {
        // One content at a time: a workshop's documents need not fit in memory together.
        if (from.read([&](Tx& src) { return src.getContent<Doc>(d.ID, bytes); }))
            to.putContent<Doc>(d.ID, bytes);
    }
}

// A new document type must be added here too, or its contents are neither copied nor counted.
template <class R>
constexpr bool isDoc =
    std::is_same_v<R, TOrmJobDoc> || std::is_same_v<R, TOrmStockDoc> || std::is_same_v<R, TOrmSiteDoc>;

} // namespace

std::vector<CopiedTable> copyStore(Store& from, Store& to) {
    if (!to.isEmpty()) throw StorageError("the target database " + to.path() + " already holds data");
    to.write([&](Tx& tx) {
        forEachRecordType([&]<class R>() {
            std::vector<R> rows;
            // Rows and highest ID come from one read. With rows 1, 2 and 5 left of 7 IDs given,
            // the target restarts after 7, not 5.
            const TID highest = from.read([&](Tx& src) {
                src.list(ListFilter{}, rows);
                return src.highestIdGiven<R>();
            });
            for (const R& r : rows)
                tx.insertWithId(r);
            // IDs of deleted records are not handed out again (job numbers are on paper).
            tx.restartIdsAfter<R>(highest);
            if constexpr (isDoc<R>) copyContents(from, tx, rows);
            if constexpr (std::is_same_v<R, TOrmUser>) {
                for (const TOrmUser& u : rows) {
                    auto hash = from.read([&](Tx& src) { return src.passwordHash(u.ID); });
                    if (hash) tx.setPasswordHash(u.ID, *hash);
                }
            }
        });
        return true;
    });

    std::vector<CopiedTable> counts;
    auto count = [&](std::string table, auto&& f) {
        CopiedTable c{std::move(table), from.read(f), to.read(f)};
        counts.push_back(c);
    };
    forEachRecordType([&]<class R>() {
        count(std::string(tableName<R>()), [](Tx& tx) { return tx.count<R>(); });
        // A document type yields two entries, one for its rows and one for its contents.
        if constexpr (isDoc<R>)
            count(std::string(tableName<R>()) + "Content", [](Tx& tx) { return tx.contentCount<R>(); });
    });
    count("UserPassword", [](Tx& tx) { return tx.passwordHashCount(); });
    return counts;
}

} // namespace vantorly::server
