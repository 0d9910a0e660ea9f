#pragma once
// The three owners of documents (stock items, jobs, sites) as one table of
// differences: the dialog's caption and words, the order of its checks, the
// delete question, and the calls of the kind's service. Everything else of
// attaching, deleting, fetching and opening is shared.
#include "Records.h"
#include "Session.h"
#include "SharedArrays.h"

#include <QSize>
#include <QString>

#include <functional>
#include <string>

namespace vantorly {

enum class TDocOwnerKind { Stock, Job, Site };

// What the shared code reads of a listed document record.
struct TDocInfo {
    TID ID = 0;
    std::string FileName;
    std::int64_t FileSize = 0;
    std::string CheckSum;
    std::string FileExt;
};

// The fields of a new document, filled by the dialog; the kind makes its
// record of them.
struct TDocUpload {
    TID ownerID = 0;
    std::string DocType, FileName, CheckSum, FileExt, Notes, CreatedBy, EditedBy;
    std::int64_t FileSize = 0;
    TTimeLog FileDate;
};

struct TDocumentKind {
    TDocOwnerKind kind;
    QString caption;       // of the dialog
    QString interfaceName; // of the service, for the resolution check
    QSize size;            // the dialog's client area
    // The stock dialog checks type, file, checksum, owner ID; the others
    // resolve the service first and do not check the owner ID.
    bool stockOrder;
    QString hashError;
    QString deleteCaption, deleteText, deleteError; // deleteText has %1 for the file name
    std::function<bool(services::Session&)> resolves;
    std::function<bool(services::Session&, TRawUtf8DynArray&)> fetchDocTypes;
    std::function<bool(services::Session&, const TDocUpload&, const RawBlob&)> saveDoc;
    std::function<bool(services::Session&, TID, RawBlob&)> getDoc;
    std::function<bool(services::Session&, TID)> deleteDoc;
};

const TDocumentKind& DocumentKind(TDocOwnerKind kind);

template <class R> TDocInfo DocInfoOf(const R& r) {
    return TDocInfo{r.ID, r.FileName, r.FileSize, r.CheckSum, r.FileExt};
}

// The record of an upload, in the order the fields are filled.
template <class R> R DocRecordOf(const TDocUpload& u, std::int64_t R::*owner) {
    R r;
    r.FileName = u.FileName;
    r.FileSize = u.FileSize;
    r.FileDate = u.FileDate;
    r.CheckSum = u.CheckSum;
    r.FileExt = u.FileExt;
    r.*owner = u.ownerID;
    r.DocType = u.DocType;
    r.Notes = u.Notes;
    r.CreatedBy = u.CreatedBy;
    r.EditedBy = u.EditedBy;
    return r;
}

} // namespace vantorly
