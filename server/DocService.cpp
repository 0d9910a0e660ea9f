// Documents of jobs, stock items and sites. The record and the content are
// stored in one transaction; the content comes back byte for byte.
#include "ServiceHelpers.h"
#include "Services.h"

namespace vantorly::server {

namespace {

template <class Doc> struct DocTables;
template <> struct DocTables<TOrmJobDoc> {
    static constexpr std::string_view ownerColumn = "JobID";
    static constexpr const char* ownerExists = "SELECT 1 FROM \"Job\" WHERE \"ID\"=?1";
    static constexpr const char* putContent =
        "INSERT INTO \"JobDocContent\"(\"DocID\",\"Content\") VALUES(?1,?2)";
    static constexpr const char* getContent = "SELECT \"Content\" FROM \"JobDocContent\" WHERE \"DocID\"=?1";
    static constexpr const char* dropContent = "DELETE FROM \"JobDocContent\" WHERE \"DocID\"=?1";
    static std::int64_t owner(const TOrmJobDoc& d) { return d.JobID; }
};
template <> struct DocTables<TOrmStockDoc> {
    static constexpr std::string_view ownerColumn = "StockID";
    static constexpr const char* ownerExists = "SELECT 1 FROM \"Stock\" WHERE \"ID\"=?1";
    static constexpr const char* putContent =
        "INSERT INTO \"StockDocContent\"(\"DocID\",\"Content\") VALUES(?1,?2)";
    static constexpr const char* getContent =
        "SELECT \"Content\" FROM \"StockDocContent\" WHERE \"DocID\"=?1";
    static constexpr const char* dropContent = "DELETE FROM \"StockDocContent\" WHERE \"DocID\"=?1";
    static std::int64_t owner(const TOrmStockDoc& d) { return d.StockID; }
};
template <> struct DocTables<TOrmSiteDoc> {
    static constexpr std::string_view ownerColumn = "SiteID";
    static constexpr const char* ownerExists = "SELECT 1 FROM \"Site\" WHERE \"ID\"=?1";
    static constexpr const char* putContent =
        "INSERT INTO \"SiteDocContent\"(\"DocID\",\"Content\") VALUES(?1,?2)";
    static constexpr const char* getContent = "SELECT \"Content\" FROM \"SiteDocContent\" WHERE \"DocID\"=?1";
    static constexpr const char* dropContent = "DELETE FROM \"SiteDocContent\" WHERE \"DocID\"=?1";
    static std::int64_t owner(const TOrmSiteDoc& d) { return d.SiteID; }
};

} // namespace

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::ListDocs(const TIDDynArray& aJobIDArray, std::vector<Doc>& Data) {
    return listByOwners(store_, DocTables<Doc>::ownerColumn, aJobIDArray, Data);
}

// The limit is on the content received, not on the FileSize the record declares.
template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::SaveDoc(const Doc& aDocRec, const RawBlob& aData) {
    if (aData.bytes.size() > settings_.maxDocumentBytes) return false;
    Doc rec = forInsert(aDocRec);
    return store_.write([&](Connection& db) {
        Statement& owner = db.prepare(DocTables<Doc>::ownerExists);
        owner.bind(1, DocTables<Doc>::owner(rec));
        if (!owner.step()) return false;
        TID id = insertRecord(db, rec);
        Statement& put = db.prepare(DocTables<Doc>::putContent);
        put.bind(1, std::int64_t(id));
        put.bindBlob(2, aData.bytes);
        put.run();
        return true;
    });
}

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::GetDoc(std::int64_t aDocID, RawBlob& aData) {
    aData.bytes.clear();
    return store_.read([&](Connection& db) {
        Statement& st = db.prepare(DocTables<Doc>::getContent);
        st.bind(1, aDocID);
        if (!st.step()) return false;
        aData.bytes.assign(st.blob(0));
        st.reset();
        return true;
    });
}

template <class Contract, class Doc> bool DocServiceImpl<Contract, Doc>::DeleteDoc(std::int64_t aDocID) {
    return store_.write([&](Connection& db) {
        if (!deleteRecord<Doc>(db, aDocID)) return false;
        Statement& st = db.prepare(DocTables<Doc>::dropContent);
        st.bind(1, aDocID);
        st.run();
        return true;
    });
}

template <class Contract, class Doc>
bool DocServiceImpl<Contract, Doc>::FetchDocTypes(TRawUtf8DynArray& Data) {
    return pickList(store_, distinctTexts(tableName<Doc>(), "DocType"), Data);
}

template class DocServiceImpl<IJobDocService, TOrmJobDoc>;
template class DocServiceImpl<IStockDocService, TOrmStockDoc>;
template class DocServiceImpl<ISiteDocService, TOrmSiteDoc>;

} // namespace vantorly::server
