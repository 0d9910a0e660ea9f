/*
 * Lets the user attach a file to an owning record, or delete an attached one, with the wording and
 * server calls for each kind of owner taken from its TDocumentKind. Adding runs a modal dialog:
 * the document types are fetched first, then OK checks the input and uploads the file, and the
 * dialog closes only once the server has saved it. Deleting needs no dialog object and goes
 * straight through a confirmation. Failures are reported in message boxes, and a failed upload
 * leaves the dialog open with its input kept.
 */
#include "Doc.AddEditDelete.h"

#include "uDocumentFiles.h"
#include "uDocumentProgress.h"
#include "uFileNameEdit.h"

#include "FileCheckSum.h"
#include "HttpTransport.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vantorly {

// Falls back to the default limit while there is no configuration. The count is widened to 64 bits
// before the shift, since 2048 MiB is already 2147483648 bytes, one more than a 32-bit int can
// hold.
std::int64_t MaxDocumentBytes() {
    const std::int32_t mib = Config() ? Config()->MaxDocumentMiB : TConfig::DefaultMaxDocumentMiB;
    return std::int64_t(mib) << 20;
}

namespace {
// One decimal place, for messages only: 1572864 bytes gives "1.5".
QString mibText(std::int64_t bytes) { return QString::number(double(bytes) / double(1 << 20), 'f', 1); }
} // namespace

TDocument_AddEditDelete::TDocument_AddEditDelete(TDocOwnerKind kind, TID ownerID, services::Session& session,
                                                 QWidget* parent)
    : TEditorBase(session, parent), kind_(DocumentKind(kind)), ownerID_(ownerID) {
    setObjectName(QStringLiteral("TDocument_AddEditDelete"));
    setWindowTitle(kind_.caption);
    btn_Ok->setIconSize(QSize(24, 24));

    auto label = [this](const char* name, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(align);
        return l;
    };
    lbl_Value = label("lbl_Value", QStringLiteral("Document Type"), Qt::AlignRight | Qt::AlignVCenter);
    lbl_Value1 = label("lbl_Value1", QStringLiteral("File"), Qt::AlignRight | Qt::AlignVCenter);
    lbl_Notes = label("lbl_Notes", QStringLiteral("Notes"), Qt::AlignLeft | Qt::AlignBottom);
    cb_DocType = new QComboBox(this);
    cb_DocType->setObjectName(QStringLiteral("cb_DocType"));
    cb_DocType->setEditable(true);
    // A typed type stays as typed; it is not added to the list.
    cb_DocType->setInsertPolicy(QComboBox::NoInsert);
    FileNameEdit1 = new TFileNameEdit(this);
    FileNameEdit1->setObjectName(QStringLiteral("FileNameEdit1"));
    mmo_Notes = new QPlainTextEdit(this);
    mmo_Notes->setObjectName(QStringLiteral("mmo_Notes"));
    // Tab leaves the notes for the next control instead of entering a tab character.
    mmo_Notes->setTabChangesFocus(true);
    lbl_Value->setBuddy(cb_DocType);
    lbl_Value1->setBuddy(FileNameEdit1);
    lbl_Notes->setBuddy(mmo_Notes);

    auto* form = new QGridLayout;
    form->setColumnStretch(1, 1);
    form->addWidget(lbl_Value, 0, 0);
    form->addWidget(cb_DocType, 0, 1);
    form->addWidget(lbl_Value1, 1, 0);
    form->addWidget(FileNameEdit1, 1, 1);
    form->addWidget(lbl_Notes, 2, 0, 1, 2);
    form->addWidget(mmo_Notes, 3, 0, 1, 2);
    form->setRowStretch(3, 1);
    BuildFrame(form, kind_.size);
    // An ordinary resizable window from its designed size on.
    setMinimumSize(kind_.size);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    SetMode(AddMode);
    cb_DocType->setFocus();
}

void TDocument_AddEditDelete::FillDocTypes() {
    TRawUtf8DynArray types;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = kind_.fetchDocTypes(session_, types);
    }
    // A refused list leaves the box empty; typing a type still works.
    if (!ok) return;
    for (const std::string& t : types)
        cb_DocType->addItem(QString::fromStdString(t));
    // A combo box makes the first item added to it current, which would preselect a type nobody
    // chose. Clearing the choice and the text keeps the empty check in btn_OKClick meaningful.
    cb_DocType->setCurrentIndex(-1);
    cb_DocType->clearEditText();
}

int TDocument_AddEditDelete::Add(TDocOwnerKind kind, TID ownerID, QWidget* parent,
                                 services::Session& session) {
    TDocument_AddEditDelete dialog(kind, ownerID, session, parent);
    dialog.FillDocTypes();
    return dialog.exec();
}

// The lambda captures by reference, so the document and session must stay alive until
// ConfirmAndCall returns.
int TDocument_AddEditDelete::Delete(TDocOwnerKind kind, const TDocInfo& doc, QWidget* parent,
                                    services::Session& session) {
    const TDocumentKind& k = DocumentKind(kind);
    return ConfirmAndCall(
        k.deleteCaption, k.deleteText.arg(QString::fromStdString(doc.FileName)),
        [&] { return k.deleteDoc(session, doc.ID); }, k.deleteError, parent);
}

// Checks run in order and stop at the first failure, with the focus put on the field at fault
// where there is one. Stock orders skip the interface check.
void TDocument_AddEditDelete::btn_OKClick() {
    if (!kind_.stockOrder && !kind_.resolves(session_)) {
        ShowMessage(kind_.interfaceName + QStringLiteral(" not resolved"), this);
        return;
    }
    if (cb_DocType->currentText().isEmpty()) {
        ShowMessage(QStringLiteral("Must have a document type"), this);
        cb_DocType->setFocus();
        return;
    }
    // A folder is no document; a symbolic link counts as what it points at.
    if (!QFileInfo(FileNameEdit1->FileName()).isFile()) {
        ShowMessage(QStringLiteral("Document does not exist"), this);
        FileNameEdit1->setFocus();
        return;
    }
    if (Mode() == AddMode && UploadDoc()) done(mrOk);
}

bool TDocument_AddEditDelete::UploadDoc() {
    const QString path = FileNameEdit1->FileName();
    const QFileInfo file(path);
    // Refused before it is read: the server would refuse it after the
    // whole upload, and the client would hold it in memory twice.
    const std::int64_t limit = MaxDocumentBytes();
    // A file of exactly the limit passes.
    if (file.size() > limit) {
        // Filling the three places in one call keeps a file name that itself contains "%2" from
        // being altered by a later replacement.
        ShowMessage(QStringLiteral("%1 is %2 MiB, larger than the largest document allowed, %3 MiB")
                        .arg(file.fileName(), mibText(file.size()), mibText(limit)),
                    this);
        return false;
    }
    // One read: the checksum is that of exactly the bytes uploaded, even if
    // the file changes on disk meanwhile.
    std::optional<TFileContent> content;
    // The results are kept in flags so that the messages come after the block, when the progress
    // object has been destroyed.
    bool ownerOk = true, saved = false, tooLarge = false;
    {
        TDocumentProgress progress(file.fileName(), file.size(), this, session_);
        content = ReadFileAndHash(path, progress.Reading());
        // Only stock orders need a positive owner ID here; other kinds go on with the ID as given.
        ownerOk = !kind_.stockOrder || ownerID_ > 0;
        if (content && ownerOk) {
            TDocUpload u;
            u.FileName = DocFileName(file);
            // The size comes from the bytes read, not from the earlier file information, so it
            // agrees with the checksum. It must be taken before the bytes are moved into the blob
            // below.
            u.FileSize = std::int64_t(content->bytes.size());
            u.FileDate = DocFileDate(file);
            u.CheckSum = content->checkSum.toStdString();
            u.FileExt = DocFileExt(file);
            u.ownerID = ownerID_;
            u.DocType = cb_DocType->currentText().toStdString();
            u.Notes = mmo_Notes->toPlainText().toStdString();
            u.CreatedBy = u.EditedBy = CurrentUserName(session_);
            // Moving avoids a second copy of the file in memory. The optional still holds a value
            // afterwards, so the later test of content still means only that reading failed.
            RawBlob data{std::move(content->bytes)};
            try {
                saved = kind_.saveDoc(session_, u, data);
            } catch (const services::TooLargeError&) {
                tooLarge = true;
            }
        }
    }
    // Tested first because saved is also false in this case, and the general upload error would
    // hide the reason.
    if (tooLarge) {
        ShowMessage(QStringLiteral("The server refused this document: it is larger than the server accepts"),
                    this);
        return false;
    }
    if (!content) {
        ShowMessage(kind_.hashError, this);
        return false;
    }
    if (!ownerOk) {
        ShowMessage(QStringLiteral("Error: Invalid Stock ID"), this);
        return false;
    }
    if (!saved) ShowMessage(QStringLiteral("Error uploading document"), this);
    return saved;
}

} // namespace vantorly
