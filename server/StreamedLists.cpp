// The list answers written straight from the rows: each row's columns are
// encoded at once, so a list of 100 000 records is never built as 100 000
// records (and their strings) only to be written and freed, nor is a row
// copied into a record on its way.
// The answers are byte for byte those of the services' own list methods,
// which the other callers (and the tests) use.
#include "Services.h"

#include "Codec.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <tuple>

namespace vantorly::server {

namespace {

using Invoke =
    std::function<void(IInvokable&, wire::ArgsReader&, wire::ArrayWriter&, const services::InputHook*)>;

// The inputs of a list method: every parameter but its last, the list it fills.
template <auto Fn> struct ListMethod {
    using Args = typename services::MemberFn<decltype(Fn)>::Args;
    static constexpr std::size_t inputs = std::tuple_size_v<Args> - 1;
    using Output = std::tuple_element_t<inputs, Args>;
    static_assert(services::isOutput<Output> && services::isRecordList<std::remove_cvref_t<Output>>,
                  "a list method fills a list of records, its last parameter");
    template <std::size_t... K>
    static auto values(std::index_sequence<K...>)
        -> std::tuple<std::remove_cvref_t<std::tuple_element_t<K, Args>>...>;
    using Values = decltype(values(std::make_index_sequence<inputs>{}));
};

// The streamed invoke of the list method Fn: reads its inputs by the
// method's parameter names, then writes [rows...] and the result true.
// `rows(tx, w, inputs...)` writes the rows into w.
template <auto Fn, class F> Invoke streamed(Store& store, const services::ServerMethod& m, F rows) {
    using Values = typename ListMethod<Fn>::Values;
    if (m.params.size() != ListMethod<Fn>::inputs + 1 || m.params.back().dir != services::Dir::Out)
        throw std::logic_error("the list method " + std::string(m.name) +
                               " has an unexpected parameter table");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ListMethod<Fn>::inputs; ++i)
        names.emplace_back(m.params[i].name);
    // The last answer's size: the next one gets its room at once instead of
    // growing to it by doubling. The slack covers the room a record asks
    // for before it is written (six bytes for each byte of its texts, in
    // case each needs an escape), so the same answer never grows at its end.
    auto hint = std::make_shared<std::atomic<std::size_t>>(0);
    return [&store, names, hint, rows](IInvokable&, wire::ArgsReader& in, wire::ArrayWriter& out,
                                       const services::InputHook* hook) {
        Values args;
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
        // An answer sent as it is written needs room for one piece (and the
        // record that ends it) only.
        const std::size_t whole = w.streaming() ? std::min(last, w.flushBytes() + w.flushBytes() / 4) : last;
        w.reserve(whole + whole / 32 + (std::size_t(64) << 10));
        w.startArray();
        store.read([&](Tx& tx) {
            std::apply([&](const auto&... a) { rows(tx, w, a...); }, args);
            return true;
        });
        w.endArray();
        out.add(true);
        if (!w.streaming()) hint->store(w.view().size(), std::memory_order_relaxed);
    };
}

// What the server does for one list method, found by the method's table
// entry: its streamed invoke, or none where the method must see every
// record (make empty).
struct FastPath {
    services::MethodId method;
    std::function<Invoke(Store&, const services::ServerMethod&)> make;
};

template <auto Fn, class F> FastPath fastPath(F rows) {
    return {services::MethodId::of<Fn>(),
            [rows](Store& s, const services::ServerMethod& m) { return streamed<Fn>(s, m, rows); }};
}

template <auto Fn> FastPath recordsPath() {
    static_assert(sizeof(ListMethod<Fn>) > 0); // a list method all the same
    return {services::MethodId::of<Fn>(), {}};
}

ListFilter activeOnly(bool only) {
    ListFilter f;
    f.activeOnly = only;
    return f;
}

const std::vector<FastPath>& fastPaths() {
    static const std::vector<FastPath> table = {
        fastPath<&IJobService::ListJobsByStatus>([](Tx& tx, wire::JsonWriter& w, TJobStatusSet set) {
            tx.writeList<TOrmJob>(JobServiceImpl::byStatus(set), w);
        }),
        fastPath<&IJobService::ListJobs>([](Tx& tx, wire::JsonWriter& w, bool active) {
            tx.writeList<TOrmJob>(JobServiceImpl::activeJobs(active), w);
        }),
        fastPath<&IStockService::ListStock>(
            [](Tx& tx, wire::JsonWriter& w, TStockStatusSet set, TStockType type) {
                tx.writeList<TOrmStock>(StockServiceImpl::byStatus(set, type), w);
            }),
        fastPath<&IJobItemService::ListJobItems>([](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
            tx.writeByOwners<TOrmJobItem>("JobID", ids, w);
        }),
        fastPath<&ISiteItemService::ListSiteItems>([](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
            tx.writeByOwners<TOrmSiteItem>("SiteID", ids, w);
        }),
        fastPath<&IJobDocService::ListDocs>([](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
            tx.writeByOwners<TOrmJobDoc>("JobID", ids, w);
        }),
        fastPath<&IStockDocService::ListDocs>([](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
            tx.writeByOwners<TOrmStockDoc>("StockID", ids, w);
        }),
        fastPath<&ISiteDocService::ListDocs>([](Tx& tx, wire::JsonWriter& w, const TIDDynArray& ids) {
            tx.writeByOwners<TOrmSiteDoc>("SiteID", ids, w);
        }),
        fastPath<&IClientService::ListClients>(
            [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmClient>(activeOnly(a), w); }),
        fastPath<&ISiteService::ListSites>(
            [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmSite>(activeOnly(a), w); }),
        fastPath<&IBinService::ListBins>(
            [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmBin>(activeOnly(a), w); }),
        fastPath<&ISupplierService::ListSuppliers>(
            [](Tx& tx, wire::JsonWriter& w, bool a) { tx.writeList<TOrmSupplier>(activeOnly(a), w); }),
        fastPath<&IUserLogsService::ListUserLogs>(
            [](Tx& tx, wire::JsonWriter& w, std::int64_t limit) { tx.writeNewest<TOrmUserLogs>(limit, w); }),
        // Each user's password hash is cleared from the answer: the rows as
        // stored are not it.
        recordsPath<&IUserService::ListUsers>(),
        fastPath<&IStockLedgerService::ListStockMoves>([](Tx& tx, wire::JsonWriter& w, std::int64_t stock) {
            if (stock > 0) tx.writeNewestOwned<TOrmStockMove>("StockID", stock, w);
        }),
        // The low stock is the active items filtered by their levels.
        recordsPath<&IStockLedgerService::ListLowStock>(),
    };
    return table;
}

} // namespace

void ServiceSet::streamLists(services::ServerContract& c) {
    const std::vector<FastPath>& table = fastPaths();
    for (services::ServerMethod& m : c.methods) {
        const auto path =
            std::find_if(table.begin(), table.end(), [&](const FastPath& p) { return p.method == m.id; });
        if (path == table.end()) {
            // A list method added without a decision here would quietly
            // answer through whole records, many times slower on long lists.
            if (m.listsRecords)
                throw std::logic_error("the list method " + std::string(c.name) + "." + std::string(m.name) +
                                       " has no entry in the server's streamed lists");
            continue;
        }
        if (path->make) m.invoke = path->make(store_, m);
    }
}

} // namespace vantorly::server
