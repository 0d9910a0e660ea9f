// The list answers written straight from the rows: each row's columns are
// encoded at once, so a list of 100 000 records is never built as 100 000
// records (and their strings) only to be written and freed, nor is a row
// copied into a record on its way.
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
// parameter names, then writes [rows...] and the result true. `rows(tx, w,
// args...)` writes the rows into w.
template <class... A, class F> Invoke streamed(Store& store, const services::ServerMethod& m, F rows) {
    std::vector<std::string> names;
    for (const services::Param& p : m.params)
        names.emplace_back(p.name);
    // The last answer's size: the next one gets its room at once instead of
    // growing to it by doubling. The slack covers the room a record asks
    // for before it is written (six bytes for each byte of its texts, in
    // case each needs an escape), so the same answer never grows at its end.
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
        const std::size_t last = hint->load(std::memory_order_relaxed);
        w.reserve(last + last / 32 + (std::size_t(64) << 10));
        w.startArray();
        store.read([&](Tx& tx) {
            std::apply([&](const A&... a) { rows(tx, w, a...); }, args);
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
            m.invoke = streamed<TJobStatusSet>(s, m, [](Tx& tx, wire::JsonWriter& w, TJobStatusSet set) {
                tx.writeList<TOrmJob>(JobServiceImpl::byStatus(set), w);
            });
        } else if (is("JobService", "ListJobs")) {
            m.invoke = streamed<bool>(s, m, [](Tx& tx, wire::JsonWriter& w, bool active) {
                tx.writeList<TOrmJob>(JobServiceImpl::activeJobs(active), w);
            });
        } else if (is("StockService", "ListStock")) {
            m.invoke = streamed<TStockStatusSet, TStockType>(
                s, m, [](Tx& tx, wire::JsonWriter& w, TStockStatusSet set, TStockType type) {
                    tx.writeList<TOrmStock>(StockServiceImpl::byStatus(set, type), w);
                });
        } else if (is("JobItemService", "ListJobItems")) {
            m.invoke = streamed<TIDDynArray>(s, m, [](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
                tx.writeByOwners<TOrmJobItem>("JobID", ids, w);
            });
        } else if (is("SiteItemService", "ListSiteItems")) {
            m.invoke = streamed<TIDDynArray>(s, m, [](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
                tx.writeByOwners<TOrmSiteItem>("SiteID", ids, w);
            });
        } else if (is("JobDocService", "ListDocs")) {
            m.invoke = streamed<TIDDynArray>(s, m, [](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
                tx.writeByOwners<TOrmJobDoc>("JobID", ids, w);
            });
        } else if (is("StockDocService", "ListDocs")) {
            m.invoke = streamed<TIDDynArray>(s, m, [](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
                tx.writeByOwners<TOrmStockDoc>("StockID", ids, w);
            });
        } else if (is("SiteDocService", "ListDocs")) {
            m.invoke = streamed<TIDDynArray>(s, m, [](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
                tx.writeByOwners<TOrmSiteDoc>("SiteID", ids, w);
            });
        } else if (is("ClientService", "ListClients")) {
            m.invoke = streamed<bool>(s, m, [](Tx& tx, wire::JsonWriter& w, bool a) {
                tx.writeList<TOrmClient>(activeOnly(a), w);
            });
        } else if (is("SiteService", "ListSites")) {
            m.invoke = streamed<bool>(
                s, m, [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmSite>(activeOnly(a), w); });
        } else if (is("BinService", "ListBins")) {
            m.invoke = streamed<bool>(
                s, m, [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmBin>(activeOnly(a), w); });
        } else if (is("SupplierService", "ListSuppliers")) {
            m.invoke = streamed<bool>(s, m, [](Tx& tx, wire::JsonWriter& w, bool a) {
                tx.writeList<TOrmSupplier>(activeOnly(a), w);
            });
        } else if (is("UserLogsService", "ListUserLogs")) {
            m.invoke = streamed<std::int64_t>(s, m, [](Tx& tx, wire::JsonWriter& w, std::int64_t limit) {
                tx.writeNewest<TOrmUserLogs>(limit, w);
            });
        }
    }
}

} // namespace vantorly::server
