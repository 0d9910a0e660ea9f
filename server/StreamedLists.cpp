// The list answers written straight from the rows: each row is read into one
// reused record and encoded at once, so a list of 100 000 records is never
// built as 100 000 records (and their strings) only to be written and freed.
// The answers are byte for byte those of the services' own list methods,
// which the other callers (and the tests) use.
#include "Services.h"

#include "Codec.h"

#include <atomic>
#include <tuple>

namespace vantorly::server {

namespace {

using Invoke =
    std::function<void(IInvokable&, wire::ArgsReader&, wire::ArrayWriter&, const services::InputHook*)>;

// An invoke for a list method of parameters A...: reads them by the method's
// parameter names, then writes [rows...] and the result true. `rows(tx,
// each, args...)` calls each(record) per row.
template <class R, class... A, class F>
Invoke streamed(Store& store, const services::ServerMethod& m, F rows) {
    std::vector<std::string> names;
    for (const services::Param& p : m.params)
        names.emplace_back(p.name);
    // The last answer's size: the next one gets its room at once instead of
    // growing to it by doubling.
    auto hint = std::make_shared<std::atomic<std::size_t>>(0);
    return [&store, names, hint, rows](IInvokable&, wire::ArgsReader& in, wire::ArrayWriter& out,
                                       const services::InputHook* hook) {
        std::tuple<A...> args;
        std::apply(
            [&](auto&... a) {
                std::size_t i = 0;
                (in.read(a, names[i++]), ...);
            },
            args);
        in.finish();
        if (hook)
            std::apply(
                [&](auto&... a) {
                    std::size_t i = 0;
                    (services::detail::showInput(a, names[i++], *hook), ...);
                },
                args);
        wire::JsonWriter& w = out.writer();
        w.reserve(hint->load(std::memory_order_relaxed) + 256);
        w.startArray();
        store.read([&](Tx& tx) {
            std::apply(
                [&](const A&... a) {
                    rows(
                        tx, [&](const R& rec) { wire::write(w, rec); }, a...);
                },
                args);
            return true;
        });
        w.endArray();
        out.add(true);
        hint->store(w.view().size(), std::memory_order_relaxed);
    };
}

ListFilter activeOnly(bool only) {
    ListFilter f;
    f.activeOnly = only;
    return f;
}

} // namespace

void ServiceSet::streamLists(services::ServerContract& c) {
    Store& s = store_;
    for (services::ServerMethod& m : c.methods) {
        const std::string_view service = c.name, method = m.name;
        auto is = [&](std::string_view sv, std::string_view me) { return service == sv && method == me; };
        if (is("JobService", "ListJobsByStatus")) {
            m.invoke = streamed<TOrmJob, TJobStatusSet>(s, m, [](Tx& tx, auto&& each, TJobStatusSet set) {
                tx.forEach<TOrmJob>(JobServiceImpl::byStatus(set), each);
            });
        } else if (is("JobService", "ListJobs")) {
            m.invoke = streamed<TOrmJob, bool>(s, m, [](Tx& tx, auto&& each, bool active) {
                tx.forEach<TOrmJob>(JobServiceImpl::activeJobs(active), each);
            });
        } else if (is("StockService", "ListStock")) {
            m.invoke = streamed<TOrmStock, TStockStatusSet, TStockType>(
                s, m, [](Tx& tx, auto&& each, TStockStatusSet set, TStockType type) {
                    tx.forEach<TOrmStock>(StockServiceImpl::byStatus(set, type), each);
                });
        } else if (is("JobItemService", "ListJobItems")) {
            m.invoke =
                streamed<TOrmJobItem, TIDDynArray>(s, m, [](Tx& tx, auto&& each, const TIDDynArray& ids) {
                    tx.forEachOwned<TOrmJobItem>("JobID", ids, each);
                });
        } else if (is("SiteItemService", "ListSiteItems")) {
            m.invoke =
                streamed<TOrmSiteItem, TIDDynArray>(s, m, [](Tx& tx, auto&& each, const TIDDynArray& ids) {
                    tx.forEachOwned<TOrmSiteItem>("SiteID", ids, each);
                });
        } else if (is("JobDocService", "ListDocs")) {
            m.invoke =
                streamed<TOrmJobDoc, TIDDynArray>(s, m, [](Tx& tx, auto&& each, const TIDDynArray& ids) {
                    tx.forEachOwned<TOrmJobDoc>("JobID", ids, each);
                });
        } else if (is("StockDocService", "ListDocs")) {
            m.invoke =
                streamed<TOrmStockDoc, TIDDynArray>(s, m, [](Tx& tx, auto&& each, const TIDDynArray& ids) {
                    tx.forEachOwned<TOrmStockDoc>("StockID", ids, each);
                });
        } else if (is("SiteDocService", "ListDocs")) {
            m.invoke =
                streamed<TOrmSiteDoc, TIDDynArray>(s, m, [](Tx& tx, auto&& each, const TIDDynArray& ids) {
                    tx.forEachOwned<TOrmSiteDoc>("SiteID", ids, each);
                });
        } else if (is("ClientService", "ListClients")) {
            m.invoke = streamed<TOrmClient, bool>(
                s, m, [](Tx& tx, auto&& each, bool a) { tx.forEach<TOrmClient>(activeOnly(a), each); });
        } else if (is("SiteService", "ListSites")) {
            m.invoke = streamed<TOrmSite, bool>(
                s, m, [](Tx& tx, auto&& each, bool a) { tx.forEach<TOrmSite>(activeOnly(a), each); });
        } else if (is("BinService", "ListBins")) {
            m.invoke = streamed<TOrmBin, bool>(
                s, m, [](Tx& tx, auto&& each, bool a) { tx.forEach<TOrmBin>(activeOnly(a), each); });
        } else if (is("SupplierService", "ListSuppliers")) {
            m.invoke = streamed<TOrmSupplier, bool>(
                s, m, [](Tx& tx, auto&& each, bool a) { tx.forEach<TOrmSupplier>(activeOnly(a), each); });
        } else if (is("UserLogsService", "ListUserLogs")) {
            m.invoke =
                streamed<TOrmUserLogs, std::int64_t>(s, m, [](Tx& tx, auto&& each, std::int64_t limit) {
                    tx.forEachNewest<TOrmUserLogs>(limit, each);
                });
        }
    }
}

} // namespace vantorly::server
