// Documents of jobs, stock items and sites. The record and the content are
// stored in one transaction; the content comes back byte for byte.
#include "ServiceHelpers.h"
#include "Services.h"

namespace vantorly::server {

namespace {

// Ties a document type to its owner. There is no general definition, so a type without a
// specialization does not compile. In each one, column and of() must mean the same field: listing
// filters by the first, saving checks the second.
template <class Doc> struct DocOwner;
template <> struct DocOwner<TOrmJobDoc> {
    using Owner = TOrmJob;
    static constexpr std::string_view column = "JobID";
    static std::int64_t of(const TOrmJobDoc& d) { return d.JobID; }
};
template <> struct DocOwner<TOrmStockDoc> {
    using Owner = TOrmStock;
    static constexpr std::string_view column = "StockID";
    static std::int64_t of(const TOrmStockDoc& d) { return d.StockID; }
};
template <> struct DocOwner<TOrmSiteDoc> {
    using Owner = TOrmSite;
    static constexpr std::string_view column = "SiteID";
    static std::int64_t of(const TOrmSiteDoc& d) { return d.SiteID; }
};

} // namespace

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::ListDocs(const TIDDynArray& aJobIDArray, std::vector<Doc>& Data) {
    return listByOwners(store_, DocOwner<Doc>::column, aJobIDArray, Data);
}

// The limit is on the content received, not on the FileSize the record declares.
template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::SaveDoc(const Doc& aDocRec, const RawBlob& aData) {
    // Content of exactly the limit is accepted. The test comes before the transaction, so an
    // oversized document never opens one.
    if (aData.bytes.size() > settings_.maxDocumentBytes) return false;
    Doc rec = forInsert(aDocRec);
    return store_.write([&](Tx& tx) {
        // Checked in the same transaction as the insert, so no document is stored for an owner
        // that does not exist.
        if (!tx.exists<typename DocOwner<Doc>::Owner>(DocOwner<Doc>::of(rec))) return false;
        // The record goes first because the content is filed under the ID the insert returns.
        TID id = tx.insert(rec);
        tx.putContent<Doc>(id, aData.bytes);
        return true;
    });
}

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::GetDoc(std::int64_t aDocID, RawBlob& aData) {
    // Emptied first, so bytes the caller left in the blob are not taken for the document's
    // content.
    aData.bytes.clear();
    return store_.read([&](Tx& tx) { return tx.getContent<Doc>(aDocID, aData.bytes); });
}

template <class Contract, class Doc> bool DocServiceImpl<Contract, Doc>::DeleteDoc(std::int64_t aDocID) {
    return store_.write([&](Tx& tx) {
        // An unknown ID returns false before the content is touched.
        if (!tx.remove<Doc>(aDocID)) return false;
        tx.removeContent<Doc>(aDocID);
        return true;
    });
}

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::FetchDocTypes(TRawUtf8DynArray& Data) {
    return pickList<Doc>(store_, "DocType", false, Data);
}

// The template bodies are in this source file, so each document service must be instantiated here;
// a new one also needs its DocOwner.
template class DocServiceImpl<IJobDocService, TOrmJobDoc>;
template class DocServiceImpl<IStockDocService, TOrmStockDoc>;
template class DocServiceImpl<ISiteDocService, TOrmSiteDoc>;

} // namespace vantorly::server
