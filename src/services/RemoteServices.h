/*
 * Gives each service contract a client-side class whose overrides hand their arguments, in the
 * declared order, to the invoke inherited from RemoteService. The contract method travels as a
 * template argument, so a member renamed or given other parameter types in the contract stops the
 * build here until both agree. Results come back through the return value and the non-const
 * reference parameters. The classes add no data members, validation or caching of their own.
 * makeRemoteService in Session.cpp picks a class by service name and gives it the shared
 * transport.
 */
#pragma once
// The remote proxies: every method is one generic call.
#include "Contracts.h"
#include "RemoteService.h"

namespace vantorly::services {

// Inheriting the base constructors lets make_shared build the proxy from a transport alone.
// Without that using line makeRemoteService would not compile. The same holds for the other
// classes here.
class RemoteStockService final : public RemoteService<IStockService> {
public:
    using RemoteService::RemoteService;
    // The set and the type go in by value and Data by reference, so besides the bool only Data can
    // carry anything back to the caller.
    bool ListStock(TStockStatusSet StatusSet, TStockType aStockType, TOrmStockObjArray& Data) override {
        return invoke<&IStockService::ListStock>(StatusSet, aStockType, Data);
    }
    // Returns a 64-bit number where update and delete return bool. The record is const, so
    // anything the call assigns has to be taken from the return value, not read from Data.
    std::int64_t CreateStock(const TOrmStock& Data) override {
        return invoke<&IStockService::CreateStock>(Data);
    }
    bool ReadStock(std::int64_t aID, TOrmStock& Data) override {
        return invoke<&IStockService::ReadStock>(aID, Data);
    }
    // No ID is passed beside the record, so the record itself has to say which stock entry is
    // meant.
    bool UpdateStock(const TOrmStock& Data) override { return invoke<&IStockService::UpdateStock>(Data); }
    bool DeleteStock(std::int64_t aID) override { return invoke<&IStockService::DeleteStock>(aID); }
    // The count arrives in Count and the bool is separate from it: a false return must not be read
    // as a count of zero.
    bool CountBinUsage(const std::string& Bin, std::int64_t& Count) override {
        return invoke<&IStockService::CountBinUsage>(Bin, Count);
    }
    bool CountSupplierUsage(const std::string& Supplier, std::int64_t& Count) override {
        return invoke<&IStockService::CountSupplierUsage>(Supplier, Count);
    }
    bool FetchBins(TRawUtf8DynArray& Data) override { return invoke<&IStockService::FetchBins>(Data); }
    bool FetchCategories(TRawUtf8DynArray& Data) override {
        return invoke<&IStockService::FetchCategories>(Data);
    }
    bool FetchSuppliers(TRawUtf8DynArray& Data) override {
        return invoke<&IStockService::FetchSuppliers>(Data);
    }
    // The spelling has to match the contract's, because both the override and the member pointer
    // refer to it. Renaming it means changing the contract and this class together.
    bool FetchManfacturers(TRawUtf8DynArray& Data) override {
        return invoke<&IStockService::FetchManfacturers>(Data);
    }
    bool FetchModelNos(TRawUtf8DynArray& Data) override {
        return invoke<&IStockService::FetchModelNos>(Data);
    }
    bool FetchUnits(TRawUtf8DynArray& Data) override { return invoke<&IStockService::FetchUnits>(Data); }
    // The whole ID array goes into one call, so three IDs make one invocation, not three. An empty
    // array is not filtered out here and is forwarded too. Val and Usr are both strings, so
    // swapping them would still compile.
    bool UpdateBins(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override {
        return invoke<&IStockService::UpdateBins>(IDArray, Val, Usr);
    }
    bool UpdateSuppliers(const TIDDynArray& IDArray, const std::string& Val,
                         const std::string& Usr) override {
        return invoke<&IStockService::UpdateSuppliers>(IDArray, Val, Usr);
    }
    bool UpdateCategories(const TIDDynArray& IDArray, const std::string& Val,
                          const std::string& Usr) override {
        return invoke<&IStockService::UpdateCategories>(IDArray, Val, Usr);
    }
    bool UpdateManfacturers(const TIDDynArray& IDArray, const std::string& Val,
                            const std::string& Usr) override {
        return invoke<&IStockService::UpdateManfacturers>(IDArray, Val, Usr);
    }
    bool UpdateModelNos(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override {
        return invoke<&IStockService::UpdateModelNos>(IDArray, Val, Usr);
    }
    bool UpdateUnits(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override {
        return invoke<&IStockService::UpdateUnits>(IDArray, Val, Usr);
    }
    // Notes have a bulk update but no matching fetch in this class, unlike bins, suppliers,
    // categories and units.
    bool UpdateNotes(const TIDDynArray& IDArray, const std::string& Val, const std::string& Usr) override {
        return invoke<&IStockService::UpdateNotes>(IDArray, Val, Usr);
    }
    // The field is chosen by run-time text, so a misspelt name compiles and is forwarded. With
    // FetchBins and its siblings the method name fixes the choice at compile time.
    bool FetchField(const std::string& Field, TRawUtf8DynArray& Data) override {
        return invoke<&IStockService::FetchField>(Field, Data);
    }
    // Field, Val and Usr are three neighbouring strings that the compiler cannot tell apart, so
    // their order must follow the contract exactly.
    bool UpdateField(const TIDDynArray& IDArray, const std::string& Field, const std::string& Val,
                     const std::string& Usr) override {
        return invoke<&IStockService::UpdateField>(IDArray, Field, Val, Usr);
    }
};

class RemoteBinService final : public RemoteService<IBinService> {
public:
    using RemoteService::RemoteService;
    bool ListBins(bool aActiveOnly, TOrmBinObjArray& Data) override {
        return invoke<&IBinService::ListBins>(aActiveOnly, Data);
    }
    std::int64_t CreateBin(const TOrmBin& Data) override { return invoke<&IBinService::CreateBin>(Data); }
    bool ReadBin(std::int64_t aID, TOrmBin& Data) override {
        return invoke<&IBinService::ReadBin>(aID, Data);
    }
    // The former bin text goes beside the record, so a changed one can still be matched: for a
    // change from A1 to B2 the caller passes A1 as OldBin and puts B2 in Data.
    bool UpdateBin(const std::string& OldBin, const TOrmBin& Data) override {
        return invoke<&IBinService::UpdateBin>(OldBin, Data);
    }
    // Takes the whole record rather than an ID, so a caller that holds only the ID has to fetch
    // the record with ReadBin first.
    bool DeleteBin(const TOrmBin& Data) override { return invoke<&IBinService::DeleteBin>(Data); }
    bool FetchBinNames(TRawUtf8DynArray& Data) override { return invoke<&IBinService::FetchBinNames>(Data); }
};

class RemoteSupplierService final : public RemoteService<ISupplierService> {
public:
    using RemoteService::RemoteService;
    bool ListSuppliers(bool aActiveOnly, TOrmSupplierObjArray& Data) override {
        return invoke<&ISupplierService::ListSuppliers>(aActiveOnly, Data);
    }
    std::int64_t CreateSupplier(const TOrmSupplier& Data) override {
        return invoke<&ISupplierService::CreateSupplier>(Data);
    }
    bool ReadSupplier(std::int64_t aID, TOrmSupplier& Data) override {
        return invoke<&ISupplierService::ReadSupplier>(aID, Data);
    }
    // OldName is required even when the name stays the same. The proxy does not compare it with
    // the record.
    bool UpdateSupplier(const std::string& OldName, const TOrmSupplier& Data) override {
        return invoke<&ISupplierService::UpdateSupplier>(OldName, Data);
    }
    // Needs the full record, as DeleteBin does, while DeleteStock and DeleteJob work from an ID.
    bool DeleteSupplier(const TOrmSupplier& Data) override {
        return invoke<&ISupplierService::DeleteSupplier>(Data);
    }
    bool FetchSupplierNames(TRawUtf8DynArray& Data) override {
        return invoke<&ISupplierService::FetchSupplierNames>(Data);
    }
};

class RemoteJobService final : public RemoteService<IJobService> {
public:
    using RemoteService::RemoteService;
    // Has a name distinct from ListJobs for a reason: if the contract overloaded one name, the
    // member address in the template argument would be ambiguous.
    bool ListJobsByStatus(TJobStatusSet StatusSet, TOrmJobObjArray& Data) override {
        return invoke<&IJobService::ListJobsByStatus>(StatusSet, Data);
    }
    bool ListJobs(bool aActiveOnly, TOrmJobObjArray& Data) override {
        return invoke<&IJobService::ListJobs>(aActiveOnly, Data);
    }
    // Returns nothing, so unlike with ListJobs there is no bool to test. After a normal return the
    // caller has only Data to go by.
    void ListJobsJSON(bool aActiveOnly, RawJson& Data) override {
        invoke<&IJobService::ListJobsJSON>(aActiveOnly, Data);
    }
    std::int64_t CreateJob(const TOrmJob& Data) override { return invoke<&IJobService::CreateJob>(Data); }
    bool ReadJob(std::int64_t aID, TOrmJob& Data) override {
        return invoke<&IJobService::ReadJob>(aID, Data);
    }
    bool UpdateJob(const TOrmJob& Data) override { return invoke<&IJobService::UpdateJob>(Data); }
    bool DeleteJob(std::int64_t aID) override { return invoke<&IJobService::DeleteJob>(aID); }
    // This and the next three methods have the same signature, so a copied body that still names
    // another step compiles and runs that step instead. Keep the member pointer equal to the
    // method's own name. Neither the job's state nor the order of the steps is checked here.
    bool StartJob(std::int64_t aID, const std::string& Usr) override {
        return invoke<&IJobService::StartJob>(aID, Usr);
    }
    bool FinishJob(std::int64_t aID, const std::string& Usr) override {
        return invoke<&IJobService::FinishJob>(aID, Usr);
    }
    bool InvoiceJob(std::int64_t aID, const std::string& Usr) override {
        return invoke<&IJobService::InvoiceJob>(aID, Usr);
    }
    bool FinaliseJob(std::int64_t aID, const std::string& Usr) override {
        return invoke<&IJobService::FinaliseJob>(aID, Usr);
    }
    bool ListFaults(TRawUtf8DynArray& Data) override { return invoke<&IJobService::ListFaults>(Data); }
};

// Shares its method names with the stock and site document proxies. The interface named in each
// member pointer is what keeps the three apart.
class RemoteJobDocService final : public RemoteService<IJobDocService> {
public:
    using RemoteService::RemoteService;
    // Accepts several job IDs, and the documents of all of them arrive in the one Data array.
    bool ListDocs(const TIDDynArray& aJobIDArray, TOrmJobDocObjArray& Data) override {
        return invoke<&IJobDocService::ListDocs>(aJobIDArray, Data);
    }
    // The record and the file content go in the same call, so a caller never has to send one after
    // the other.
    bool SaveDoc(const TOrmJobDoc& aDocRec, const RawBlob& aData) override {
        return invoke<&IJobDocService::SaveDoc>(aDocRec, aData);
    }
    // Fills in the content only. The describing TOrmJobDoc record comes from ListDocs.
    bool GetDoc(std::int64_t aJobDocID, RawBlob& aData) override {
        return invoke<&IJobDocService::GetDoc>(aJobDocID, aData);
    }
    bool DeleteDoc(std::int64_t aJobDocID) override { return invoke<&IJobDocService::DeleteDoc>(aJobDocID); }
    bool FetchDocTypes(TRawUtf8DynArray& Data) override {
        return invoke<&IJobDocService::FetchDocTypes>(Data);
    }
};

class RemoteJobItemService final : public RemoteService<IJobItemService> {
public:
    using RemoteService::RemoteService;
    bool ListJobItems(const TIDDynArray& aJobIDArray, TOrmJobItemObjArray& Data) override {
        return invoke<&IJobItemService::ListJobItems>(aJobIDArray, Data);
    }
    // Returns bool, not a number as CreateJob and CreateSiteItem do, and Data is const, so the
    // caller gets no new ID from this call.
    bool CreateJobItem(const TOrmJobItem& Data) override {
        return invoke<&IJobItemService::CreateJobItem>(Data);
    }
    bool ReadJobItem(std::int64_t aID, TOrmJobItem& Data) override {
        return invoke<&IJobItemService::ReadJobItem>(aID, Data);
    }
    bool UpdateJobItem(const TOrmJobItem& Data) override {
        return invoke<&IJobItemService::UpdateJobItem>(Data);
    }
    // The ID is a non-const reference, as in the contract, so the caller needs a std::int64_t
    // variable; a literal does not bind. Without the reference this would no longer override.
    bool DeleteJobItem(std::int64_t& aID) override { return invoke<&IJobItemService::DeleteJobItem>(aID); }
    bool ReturnJobItem(const TOrmJobItem& Data) override {
        return invoke<&IJobItemService::ReturnJobItem>(Data);
    }
};

class RemoteStockDocService final : public RemoteService<IStockDocService> {
public:
    using RemoteService::RemoteService;
    bool ListDocs(const TIDDynArray& aJobIDArray, TOrmStockDocObjArray& Data) override {
        return invoke<&IStockDocService::ListDocs>(aJobIDArray, Data);
    }
    bool SaveDoc(const TOrmStockDoc& aDocRec, const RawBlob& aData) override {
        return invoke<&IStockDocService::SaveDoc>(aDocRec, aData);
    }
    // Expects the ID of one document, not one of the IDs given to ListDocs. Both are plain
    // integers, so a mix-up compiles.
    bool GetDoc(std::int64_t aStockDocID, RawBlob& aData) override {
        return invoke<&IStockDocService::GetDoc>(aStockDocID, aData);
    }
    bool DeleteDoc(std::int64_t aStockDocID) override {
        return invoke<&IStockDocService::DeleteDoc>(aStockDocID);
    }
    bool FetchDocTypes(TRawUtf8DynArray& Data) override {
        return invoke<&IStockDocService::FetchDocTypes>(Data);
    }
};

class RemoteUserLogsService final : public RemoteService<IUserLogsService> {
public:
    using RemoteService::RemoteService;
    // The limit is forwarded as it stands. Zero and negative values are not treated specially
    // here.
    bool ListUserLogs(std::int64_t aLimit, TOrmUserLogsObjArray& Data) override {
        return invoke<&IUserLogsService::ListUserLogs>(aLimit, Data);
    }
    // Data is not const, unlike in CreateStock, so the contract allows the call to change the
    // caller's record.
    std::int64_t CreateEntry(TOrmUserLogs& Data) override {
        return invoke<&IUserLogsService::CreateEntry>(Data);
    }
    bool DeleteUserLogs(const TIDDynArray& aIDArray) override {
        return invoke<&IUserLogsService::DeleteUserLogs>(aIDArray);
    }
};

// Both methods only list. No entry can be added, changed or removed through this proxy.
class RemoteStockLedgerService final : public RemoteService<IStockLedgerService> {
public:
    using RemoteService::RemoteService;
    bool ListStockMoves(std::int64_t StockID, TOrmStockMoveObjArray& Data) override {
        return invoke<&IStockLedgerService::ListStockMoves>(StockID, Data);
    }
    bool ListLowStock(TOrmStockObjArray& Data) override { return invoke<&IStockLedgerService::ListLowStock>(Data); }
};

class RemoteClientService final : public RemoteService<IClientService> {
public:
    using RemoteService::RemoteService;
    bool ListClients(bool aActiveOnly, TOrmClientObjArray& Data) override {
        return invoke<&IClientService::ListClients>(aActiveOnly, Data);
    }
    std::int64_t CreateClient(const TOrmClient& Data) override {
        return invoke<&IClientService::CreateClient>(Data);
    }
    bool ReadClient(std::int64_t aID, TOrmClient& Data) override {
        return invoke<&IClientService::ReadClient>(aID, Data);
    }
    bool UpdateClient(const TOrmClient& Data) override { return invoke<&IClientService::UpdateClient>(Data); }
    // Takes its ID by non-const reference like DeleteJobItem, while DeleteSite and DeleteUser take
    // theirs by value.
    bool DeleteClient(std::int64_t& aID) override { return invoke<&IClientService::DeleteClient>(aID); }
    bool FetchClientNames(TRawUtf8DynArray& Data) override {
        return invoke<&IClientService::FetchClientNames>(Data);
    }
};

class RemoteSiteService final : public RemoteService<ISiteService> {
public:
    using RemoteService::RemoteService;
    bool ListSites(bool aActiveOnly, TOrmSiteObjArray& Data) override {
        return invoke<&ISiteService::ListSites>(aActiveOnly, Data);
    }
    std::int64_t CreateSite(const TOrmSite& Data) override { return invoke<&ISiteService::CreateSite>(Data); }
    bool ReadSite(std::int64_t aID, TOrmSite& Data) override {
        return invoke<&ISiteService::ReadSite>(aID, Data);
    }
    bool UpdateSite(const TOrmSite& Data) override { return invoke<&ISiteService::UpdateSite>(Data); }
    bool DeleteSite(std::int64_t aID) override { return invoke<&ISiteService::DeleteSite>(aID); }
    bool FetchSiteNames(TRawUtf8DynArray& Data) override {
        return invoke<&ISiteService::FetchSiteNames>(Data);
    }
};

class RemoteSiteDocService final : public RemoteService<ISiteDocService> {
public:
    using RemoteService::RemoteService;
    bool ListDocs(const TIDDynArray& aJobIDArray, TOrmSiteDocObjArray& Data) override {
        return invoke<&ISiteDocService::ListDocs>(aJobIDArray, Data);
    }
    // The site version differs from the job and stock ones only in its record type, so a change to
    // the SaveDoc signature usually concerns all three contracts and proxies.
    bool SaveDoc(const TOrmSiteDoc& aDocRec, const RawBlob& aData) override {
        return invoke<&ISiteDocService::SaveDoc>(aDocRec, aData);
    }
    bool GetDoc(std::int64_t aSiteDocID, RawBlob& aData) override {
        return invoke<&ISiteDocService::GetDoc>(aSiteDocID, aData);
    }
    bool DeleteDoc(std::int64_t aSiteDocID) override {
        return invoke<&ISiteDocService::DeleteDoc>(aSiteDocID);
    }
    bool FetchDocTypes(TRawUtf8DynArray& Data) override {
        return invoke<&ISiteDocService::FetchDocTypes>(Data);
    }
};

// Offers list, create, read and return, but no update or delete, unlike the job item proxy.
class RemoteSiteItemService final : public RemoteService<ISiteItemService> {
public:
    using RemoteService::RemoteService;
    bool ListSiteItems(const TIDDynArray& aSiteIDArray, TOrmSiteItemObjArray& Data) override {
        return invoke<&ISiteItemService::ListSiteItems>(aSiteIDArray, Data);
    }
    std::int64_t CreateSiteItem(const TOrmSiteItem& Data) override {
        return invoke<&ISiteItemService::CreateSiteItem>(Data);
    }
    bool ReadSiteItem(std::int64_t aID, TOrmSiteItem& Data) override {
        return invoke<&ISiteItemService::ReadSiteItem>(aID, Data);
    }
    bool ReturnSiteItem(const TOrmSiteItem& Data) override {
        return invoke<&ISiteItemService::ReturnSiteItem>(Data);
    }
};

class RemoteUserService final : public RemoteService<IUserService> {
public:
    using RemoteService::RemoteService;
    bool ListUsers(bool aActiveOnly, TOrmUserObjArray& Data) override {
        return invoke<&IUserService::ListUsers>(aActiveOnly, Data);
    }
    // The record is a non-const reference here and in UpdateUser, so a const or temporary TOrmUser
    // cannot be passed and the caller's object may come back changed.
    std::int64_t CreateUser(TOrmUser& Data) override { return invoke<&IUserService::CreateUser>(Data); }
    bool ReadUser(std::int64_t aID, TOrmUser& Data) override {
        return invoke<&IUserService::ReadUser>(aID, Data);
    }
    bool UpdateUser(TOrmUser& Data) override { return invoke<&IUserService::UpdateUser>(Data); }
    bool DeleteUser(std::int64_t aID) override { return invoke<&IUserService::DeleteUser>(aID); }
    bool ListTechs(TRawUtf8DynArray& Data) override { return invoke<&IUserService::ListTechs>(Data); }
    bool ChangePassword(TID UserID, const std::string& NewPass) override {
        return invoke<&IUserService::ChangePassword>(UserID, NewPass);
    }
    // Looks the user up by name and password instead of by ID. Both are strings, so the argument
    // order is all that tells them apart.
    bool GetUser(const std::string& UserName, const std::string& UserPass, TOrmUser& Data) override {
        return invoke<&IUserService::GetUser>(UserName, UserPass, Data);
    }
};

} // namespace vantorly::services
