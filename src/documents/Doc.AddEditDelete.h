#pragma once
// The document dialog: attach one file to a stock item, a job or a site. One
// dialog configured by the owner kind (caption, service, the stock dialog's
// order of checks and its words); the three class names of the forms are
// entry points onto it. Delete asks and deletes without a window of its own.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "uDocumentKind.h"
#endif

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace vantorly {

class TFileNameEdit;

class TDocument_AddEditDelete : public TEditorBase {
    Q_OBJECT
public:
    // Creates the dialog with the document types, runs it, returns OK after
    // an upload and Cancel otherwise.
    static int Add(TDocOwnerKind kind, TID ownerID, QWidget* parent, services::Session& session);
    // The question and, on Yes, the call: OK when the server deleted it.
    static int Delete(TDocOwnerKind kind, const TDocInfo& doc, QWidget* parent, services::Session& session);

    TDocument_AddEditDelete(TDocOwnerKind kind, TID ownerID, services::Session& session,
                            QWidget* parent = nullptr);

    const TDocumentKind& Kind() const { return kind_; }
    TID OwnerID() const { return ownerID_; }
    void FillDocTypes();
    void btn_OKClick() override;
    bool UploadDoc();

    QLabel* lbl_Value = nullptr;
    QComboBox* cb_DocType = nullptr;
    QLabel* lbl_Value1 = nullptr;
    TFileNameEdit* FileNameEdit1 = nullptr;
    QLabel* lbl_Notes = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;

private:
    const TDocumentKind& kind_;
    TID ownerID_;
};

// The entry points under the forms' class names.
struct TStockDocAddEditDelete {
    static int Add(TID stockID, QWidget* parent = nullptr,
                   services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Add(TDocOwnerKind::Stock, stockID, parent, session);
    }
    static int Delete(const TOrmStockDoc& doc, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Delete(TDocOwnerKind::Stock, DocInfoOf(doc), parent, session);
    }
};
struct TJob_Doc_AddEditDelete {
    static int Add(TID jobID, QWidget* parent = nullptr,
                   services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Add(TDocOwnerKind::Job, jobID, parent, session);
    }
    static int Delete(const TOrmJobDoc& doc, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Delete(TDocOwnerKind::Job, DocInfoOf(doc), parent, session);
    }
};
struct TSite_Doc_AddEditDelete {
    static int Add(TID siteID, QWidget* parent = nullptr,
                   services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Add(TDocOwnerKind::Site, siteID, parent, session);
    }
    static int Delete(const TOrmSiteDoc& doc, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession()) {
        return TDocument_AddEditDelete::Delete(TDocOwnerKind::Site, DocInfoOf(doc), parent, session);
    }
};

// The size limit of the documents the client reads and uploads, in bytes:
// the settings' MaxDocumentMiB, its default without settings.
std::int64_t MaxDocumentBytes();

} // namespace vantorly
