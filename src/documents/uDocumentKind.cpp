/*
 * Builds one table for each owner of documents and hands out references to them. A table joins
 * fixed words and sizes with five callables, which reach the service through a pointer to the
 * session's handle member. No session is stored: the caller passes one with each call, so the same
 * table serves whichever session is given. The tables are built together on the first request and
 * are constant afterwards.
 */
#include "uDocumentKind.h"

#include "uServiceAccess.h"

namespace vantorly {

namespace {

// The calls of one kind's service, through the session's handle of it.
template <class I, class R>
void bindCalls(TDocumentKind& k, std::shared_ptr<I> services::Session::*handle, std::int64_t R::*owner) {
    // The session resolves each contract once, at the login, into its handle;
    // a session without that handle is one where resolution failed.
    k.resolves = [handle](services::Session& s) { return s.*handle != nullptr; };
    k.fetchDocTypes = [handle](services::Session& s, TRawUtf8DynArray& types) {
        return Need(s.*handle).FetchDocTypes(types);
    };
    // `owner` points at the record field that takes u.ownerID: StockID, JobID or SiteID. It is the
    // one field whose name differs between the kinds, so the rest of the copying is shared in
    // DocRecordOf.
    k.saveDoc = [handle, owner](services::Session& s, const TDocUpload& u, const RawBlob& data) {
        // A fresh record for every upload, released after the call.
        const R record = DocRecordOf<R>(u, owner);
        return Need(s.*handle).SaveDoc(record, data);
    };
    k.getDoc = [handle](services::Session& s, TID id, RawBlob& data) {
        return Need(s.*handle).GetDoc(id, data);
    };
    k.deleteDoc = [handle](services::Session& s, TID id) { return Need(s.*handle).DeleteDoc(id); };
}

// The values are matched to the fields of TDocumentKind by position, so a field added there needs
// its value at the same place in all three makers. The five empty braces are the callables, which
// bindCalls must set before the table is returned: calling an empty std::function throws.
TDocumentKind makeStock() {
    TDocumentKind k{TDocOwnerKind::Stock,
                    QStringLiteral("New Stock"),
                    QStringLiteral("IStockDocService"),
                    QSize(395, 265),
                    true,
                    QStringLiteral("Error: Creating hash failed"),
                    QStringLiteral("Delete Stock Document"),
                    QStringLiteral("Delete stock document - %1"),
                    QStringLiteral("Error Deleting Stock Document"),
                    {},
                    {},
                    {},
                    {},
                    {}};
    bindCalls<IStockDocService>(k, &services::Session::StockDocService, &TOrmStockDoc::StockID);
    return k;
}

TDocumentKind makeJob() {
    TDocumentKind k{TDocOwnerKind::Job,
                    QStringLiteral("New Job"),
                    QStringLiteral("IJobDocService"),
                    QSize(395, 268),
                    false,
                    QStringLiteral("Error creating hash"),
                    QStringLiteral("Delete Job Document"),
                    QStringLiteral("Delete Job Document - %1"),
                    QStringLiteral("Error Deleting Job Document"),
                    {},
                    {},
                    {},
                    {},
                    {}};
    // Naming the interface makes a handle of another kind's service a compile error. The interface
    // name in the table above is a separate string and has to be kept in step by hand.
    bindCalls<IJobDocService>(k, &services::Session::JobDocService, &TOrmJobDoc::JobID);
    return k;
}

TDocumentKind makeSite() {
    TDocumentKind k{TDocOwnerKind::Site,
                    QStringLiteral("New Site"),
                    QStringLiteral("ISiteDocService"),
                    QSize(395, 268),
                    false,
                    QStringLiteral("Error creating hash"),
                    QStringLiteral("Delete Site Document"),
                    QStringLiteral("Delete Site Document - %1"),
                    QStringLiteral("Error Deleting Site Document"),
                    {},
                    {},
                    {},
                    {},
                    {}};
    bindCalls<ISiteDocService>(k, &services::Session::SiteDocService, &TOrmSiteDoc::SiteID);
    return k;
}

} // namespace

const TDocumentKind& DocumentKind(TDocOwnerKind kind) {
    static const TDocumentKind stock = makeStock(), job = makeJob(), site = makeSite();
    switch (kind) {
    case TDocOwnerKind::Stock:
        return stock;
    case TDocOwnerKind::Job:
        return job;
    // Site leaves the switch to reach the last return, so every path returns a table.
    case TDocOwnerKind::Site:
        break;
    }
    return site;
}

} // namespace vantorly
