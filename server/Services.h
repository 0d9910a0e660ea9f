/*
 * Each contract class here keeps no data of its own between calls: it holds a reference to one
 * shared Store, and the document services also hold a copy of the settings. Records and lists come
 * back through reference parameters, while a RuleRefused exception carries a reason meant for the
 * user. ServiceSet owns one object of each class, and get picks one by its contract type at
 * compile time and hands it out as an IInvokable. Nothing here owns the Store, so it has to exist
 * before the services and outlive them.
 */
#pragma once
// The server's implementations of the fourteen contracts, all on one Store.
// The rules each method follows are listed in server/README.md.
#include "Store.h"

#include "Contracts.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vantorly::server {

// A call refused by a rule whose reason the user must be told (the last
// active administrator): the dispatcher answers 409 with this text. Nothing
// was changed.
class RuleRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits for the services, usable as default-constructed. Shifting 256 left by 20 bits multiplies
// it by 1,048,576, which makes the default 268,435,456 bytes.
struct ServiceSettings {
    // Largest document content SaveDoc stores (decoded bytes).
    std::size_t maxDocumentBytes = std::size_t(256) << 20;
};

// The bulk calls (UpdateBins to UpdateField) receive IDs, one value and a user name but no record.
// They therefore have no EditedOn from the client to compare, as updateExisting does for a whole
// record.
class StockServiceImpl final : public IStockService {
public:
    // The reference is kept and the store is not copied. explicit stops a Store from being
    // converted silently into a service; the other services on a Store alone are built the same
    // way.
    explicit StockServiceImpl(Store& store) : store_(store) {}
    bool ListStock(TStockStatusSet StatusSet, TStockType aStockType, TOrmStockObjArray& Data) override;
    // The record is const, so the ID of the new row can reach the caller only through the return
    // value, not through Data.ID.
    std::int64_t CreateStock(const TOrmStock& Data) override;
    bool ReadStock(std::int64_t aID, TOrmStock& Data) override;
    bool UpdateStock(const TOrmStock& Data) override;
    bool DeleteStock(std::int64_t aID) override;
    // The number of uses has its own output parameter, so a caller decides on Count and not on the
    // bool alone.
    bool CountBinUsage(const std::string& Bin, std::int64_t& Count) override;
    bool CountSupplierUsage(const std::string& Supplier, std::int64_t& Count) override;
    bool FetchBins(TRawUtf8DynArray& Data) override;
    bool FetchCategories(TRawUtf8DynArray& Data) override;
    bool FetchSuppliers(TRawUtf8DynArray& Data) override;
    bool FetchManfacturers(TRawUtf8DynArray& Data) override;
    bool FetchModelNos(TRawUtf8DynArray& Data) override;
    bool FetchUnits(TRawUtf8DynArray& Data) override;
    bool UpdateBins(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override;
    bool UpdateSuppliers(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override;
    bool UpdateCategories(const TIDDynArray& IDArray, const std::string& Val,
                          const std::string& Usr) override;
    bool UpdateManfacturers(const TIDDynArray& IDArray, const std::string& Val,
                            const std::string& Usr) override;
    bool UpdateModelNos(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override;
    bool UpdateUnits(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override;
    bool UpdateNotes(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override;
    // The field is named at run time here, while the Fetch methods above each have theirs fixed. A
    // misspelt name is therefore not caught by the compiler and shows only when the call is made.
    bool FetchField(const std::string& Field, TRawUtf8DynArray& Data) override;
    bool UpdateField(const TIDDynArray& IDArray, const std::string& Field, const std::string& Val,
                     const std::string& Usr) override;

    // The rows of ListStock.
    static ListFilter byStatus(TStockStatusSet set, TStockType type);

private:
    // A reference member cannot be bound again, so a service stays with one store for life and
    // cannot be assigned.
    Store& store_;
};

class BinServiceImpl final : public IBinService {
public:
    explicit BinServiceImpl(Store& store) : store_(store) {}
    bool ListBins(bool aActiveOnly, TOrmBinObjArray& Data) override;
    std::int64_t CreateBin(const TOrmBin& Data) override;
    bool ReadBin(std::int64_t aID, TOrmBin& Data) override;
    // The old name travels beside the record, so one call can hold the name before and after a
    // rename.
    bool UpdateBin(const std::string& OldBin, const TOrmBin& Data) override;
    // Takes the whole record where DeleteStock takes an ID, so a caller must have the bin's record
    // at hand.
    bool DeleteBin(const TOrmBin& Data) override;
    bool FetchBinNames(TRawUtf8DynArray& Data) override;

private:
    Store& store_;
};

// Has the same shape as the bin service: an update brings the old name along, and a delete takes
// the whole record. A change to the signatures of one is worth comparing with the other.
class SupplierServiceImpl final : public ISupplierService {
public:
    explicit SupplierServiceImpl(Store& store) : store_(store) {}
    bool ListSuppliers(bool aActiveOnly, TOrmSupplierObjArray& Data) override;
    std::int64_t CreateSupplier(const TOrmSupplier& Data) override;
    bool ReadSupplier(std::int64_t aID, TOrmSupplier& Data) override;
    bool UpdateSupplier(const std::string& OldName, const TOrmSupplier& Data) override;
    bool DeleteSupplier(const TOrmSupplier& Data) override;
    bool FetchSupplierNames(TRawUtf8DynArray& Data) override;

private:
    Store& store_;
};

// Jobs are listed either by a set of statuses or by the active flag. Each way has a static
// function that builds its filter without a service object, so other code that reads the rows can
// make the same choice.
class JobServiceImpl final : public IJobService {
public:
    explicit JobServiceImpl(Store& store) : store_(store) {}
    bool ListJobsByStatus(TJobStatusSet StatusSet, TOrmJobObjArray& Data) override;
    bool ListJobs(bool aActiveOnly, TOrmJobObjArray& Data) override;
    // Returns nothing, unlike the other lists, so the caller has no success flag to test and gets
    // only what is put into Data.
    void ListJobsJSON(bool aActiveOnly, RawJson& Data) override;
    std::int64_t CreateJob(const TOrmJob& Data) override;
    bool ReadJob(std::int64_t aID, TOrmJob& Data) override;
    bool UpdateJob(const TOrmJob& Data) override;
    bool DeleteJob(std::int64_t aID) override;
    // The four calls from StartJob to FinaliseJob take an ID and a user name. No job record goes
    // in, so there is no client EditedOn to check, and none comes back, so the caller must read
    // the job again to see its new state.
    bool StartJob(std::int64_t aID, const std::string& Usr) override;
    bool FinishJob(std::int64_t aID, const std::string& Usr) override;
    bool InvoiceJob(std::int64_t aID, const std::string& Usr) override;
    bool FinaliseJob(std::int64_t aID, const std::string& Usr) override;
    bool ListFaults(TRawUtf8DynArray& Data) override;

    // The rows of ListJobsByStatus and ListJobs.
    static ListFilter byStatus(TJobStatusSet set);
    static ListFilter activeJobs(bool activeOnly);

private:
    Store& store_;
};

// The three document services differ only in their record and tables.
template <class Contract, class Doc> class DocServiceImpl final : public Contract {
public:
    // The settings are copied, so they may come from a temporary, and later changes to the
    // caller's object do not reach this service.
    DocServiceImpl(Store& store, const ServiceSettings& settings) : store_(store), settings_(settings) {}
    // One declaration serves all three contracts, so the parameter is called aJobIDArray for stock
    // and site documents too. override makes the compiler refuse a Contract paired with the wrong
    // record type.
    bool ListDocs(const TIDDynArray& aJobIDArray, std::vector<Doc>& Data) override;
    // The content is a separate argument from the record, and GetDoc gives back the content alone.
    // A caller that needs both gets the record from ListDocs.
    bool SaveDoc(const Doc& aDocRec, const RawBlob& aData) override;
    bool GetDoc(std::int64_t aDocID, RawBlob& aData) override;
    bool DeleteDoc(std::int64_t aDocID) override;
    bool FetchDocTypes(TRawUtf8DynArray& Data) override;

private:
    Store& store_;
    ServiceSettings settings_;
};
using JobDocServiceImpl = DocServiceImpl<IJobDocService, TOrmJobDoc>;
using StockDocServiceImpl = DocServiceImpl<IStockDocService, TOrmStockDoc>;
using SiteDocServiceImpl = DocServiceImpl<ISiteDocService, TOrmSiteDoc>;

class JobItemServiceImpl final : public IJobItemService {
public:
    explicit JobItemServiceImpl(Store& store) : store_(store) {}
    bool ListJobItems(const TIDDynArray& aJobIDArray, TOrmJobItemObjArray& Data) override;
    // Answers with a bool and not with the new ID as CreateStock does, so the caller has to list
    // the items again to learn it.
    bool CreateJobItem(const TOrmJobItem& Data) override;
    bool ReadJobItem(std::int64_t aID, TOrmJobItem& Data) override;
    bool UpdateJobItem(const TOrmJobItem& Data) override;
    // The reference is not const because override demands the contract's exact signature. Callers
    // must pass a variable; a literal or a temporary does not bind to it.
    bool DeleteJobItem(std::int64_t& aID) override;
    bool ReturnJobItem(const TOrmJobItem& Data) override;

private:
    Store& store_;
};

// Unlike job items, site items have no update or delete call in this class; after creation,
// ReturnSiteItem is the one call that takes the record again.
class SiteItemServiceImpl final : public ISiteItemService {
public:
    explicit SiteItemServiceImpl(Store& store) : store_(store) {}
    bool ListSiteItems(const TIDDynArray& aSiteIDArray, TOrmSiteItemObjArray& Data) override;
    std::int64_t CreateSiteItem(const TOrmSiteItem& Data) override;
    bool ReadSiteItem(std::int64_t aID, TOrmSiteItem& Data) override;
    bool ReturnSiteItem(const TOrmSiteItem& Data) override;

private:
    Store& store_;
};

class UserLogsServiceImpl final : public IUserLogsService {
public:
    explicit UserLogsServiceImpl(Store& store) : store_(store) {}
    bool ListUserLogs(std::int64_t aLimit, TOrmUserLogsObjArray& Data) override;
    // Data is writable, so the entry may differ after the call; a caller that still needs its
    // original values keeps a copy.
    std::int64_t CreateEntry(TOrmUserLogs& Data) override;
    bool DeleteUserLogs(const TIDDynArray& aIDArray) override;

private:
    Store& store_;
};

// Both methods only fill lists and neither takes a record, so stock moves are not entered through
// this class.
class StockLedgerServiceImpl final : public IStockLedgerService {
public:
    explicit StockLedgerServiceImpl(Store& store) : store_(store) {}
    bool ListStockMoves(std::int64_t StockID, TOrmStockMoveObjArray& Data) override;
    bool ListLowStock(TOrmStockObjArray& Data) override;

private:
    Store& store_;
};

class ClientServiceImpl final : public IClientService {
public:
    explicit ClientServiceImpl(Store& store) : store_(store) {}
    bool ListClients(bool aActiveOnly, TOrmClientObjArray& Data) override;
    std::int64_t CreateClient(const TOrmClient& Data) override;
    bool ReadClient(std::int64_t aID, TOrmClient& Data) override;
    bool UpdateClient(const TOrmClient& Data) override;
    bool DeleteClient(std::int64_t& aID) override;
    bool FetchClientNames(TRawUtf8DynArray& Data) override;

private:
    Store& store_;
};

class SiteServiceImpl final : public ISiteService {
public:
    explicit SiteServiceImpl(Store& store) : store_(store) {}
    bool ListSites(bool aActiveOnly, TOrmSiteObjArray& Data) override;
    std::int64_t CreateSite(const TOrmSite& Data) override;
    bool ReadSite(std::int64_t aID, TOrmSite& Data) override;
    bool UpdateSite(const TOrmSite& Data) override;
    bool DeleteSite(std::int64_t aID) override;
    bool FetchSiteNames(TRawUtf8DynArray& Data) override;

private:
    Store& store_;
};

class UserServiceImpl final : public IUserService {
public:
    explicit UserServiceImpl(Store& store) : store_(store) {}
    bool ListUsers(bool aActiveOnly, TOrmUserObjArray& Data) override;
    // Create and update take a writable record here, unlike those of clients and sites, so callers
    // cannot pass a const user or count on it being unchanged afterwards.
    std::int64_t CreateUser(TOrmUser& Data) override;
    bool ReadUser(std::int64_t aID, TOrmUser& Data) override;
    bool UpdateUser(TOrmUser& Data) override;
    bool DeleteUser(std::int64_t aID) override;
    bool ListTechs(TRawUtf8DynArray& Data) override;
    bool ChangePassword(TID UserID, const std::string& NewPass) override;
    bool GetUser(const std::string& UserName, const std::string& UserPass, TOrmUser& Data) override;

    // Lends out the store, so code that holds just the user service can work on the same database.
    // The other service classes keep theirs private.
    Store& store() { return store_; }

private:
    Store& store_;
};

// All fourteen, for the dispatcher.
// Names that several bins (suppliers) already share, from before the rule
// that refuses them: one warning line each on stderr; they are left as they are.
void warnOfSharedBinAndSupplierNames(Store& store);

// The services are plain members, built and destroyed with the set. A reference obtained from get
// or from a member is valid only as long as the set itself.
struct ServiceSet {
    // Members are initialised in the order of their declaration, and store_ comes last. The
    // services must therefore be given the parameter `store`, since the member store_ is not bound
    // yet when they are built. The settings matter to the three document services alone.
    ServiceSet(Store& store, const ServiceSettings& settings);
    StockServiceImpl stock;
    BinServiceImpl bin;
    SupplierServiceImpl supplier;
    JobServiceImpl job;
    JobDocServiceImpl jobDoc;
    JobItemServiceImpl jobItem;
    StockDocServiceImpl stockDoc;
    UserLogsServiceImpl userLogs;
    ClientServiceImpl client;
    SiteServiceImpl site;
    SiteDocServiceImpl siteDoc;
    SiteItemServiceImpl siteItem;
    UserServiceImpl user;
    StockLedgerServiceImpl stockLedger;

    // Gives the list methods of a contract's dispatch table answers written
    // straight from the rows (the same bytes as through the methods above).
    void streamLists(services::ServerContract& contract);

    // The store the services keep their data in (the sessions are kept there too).
    Store& store() { return store_; }

    // The implementation of contract I.
    template <class I> IInvokable& get() {
        // The tests run at compile time and one branch remains per contract: get<IBinService>()
        // fails this test, passes the next and becomes a plain return of bin. The match is exact,
        // so a type derived from a contract is not accepted in its place.
        if constexpr (std::is_same_v<I, IStockService>)
            return stock;
        else if constexpr (std::is_same_v<I, IBinService>)
            return bin;
        else if constexpr (std::is_same_v<I, ISupplierService>)
            return supplier;
        else if constexpr (std::is_same_v<I, IJobService>)
            return job;
        else if constexpr (std::is_same_v<I, IJobDocService>)
            return jobDoc;
        else if constexpr (std::is_same_v<I, IJobItemService>)
            return jobItem;
        else if constexpr (std::is_same_v<I, IStockDocService>)
            return stockDoc;
        else if constexpr (std::is_same_v<I, IUserLogsService>)
            return userLogs;
        else if constexpr (std::is_same_v<I, IClientService>)
            return client;
        else if constexpr (std::is_same_v<I, ISiteService>)
            return site;
        else if constexpr (std::is_same_v<I, ISiteDocService>)
            return siteDoc;
        else if constexpr (std::is_same_v<I, ISiteItemService>)
            return siteItem;
        else if constexpr (std::is_same_v<I, IStockLedgerService>)
            return stockLedger;
        else {
            // Reached by a type that no test above took. For anything but IUserService the build
            // stops here, so a new contract cannot quietly be answered by the user service; it
            // needs a member and a branch of its own.
            static_assert(std::is_same_v<I, IUserService>);
            return user;
        }
    }

private:
    Store& store_;
};

} // namespace vantorly::server
