#pragma once
// The base of the add, edit and delete dialogs: the OK/Cancel strip at the
// bottom, the mode carried by the OK button's caption, the pieces every form
// is built of, and (TRecordEditor) the record being edited and its save.
//
// A dialog edits a copy of the caller's record and never writes into the
// caller's one: when the server accepted the change the dialog closes with
// OK and the caller reloads its list, which shows the record as the server
// now holds it. A refused update followed by Cancel leaves the caller's list
// as it was stored.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "uBindings.h"
#include "uServiceAccess.h"

#include <functional>
#endif
#include "uActions.h"
#include "uModalResult.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantorly {

class TEditorBase : public QDialog {
    Q_OBJECT
public:
    static constexpr int ButtonStripHeight = 58;
    static inline const QString AddMode = QStringLiteral("Add");
    static inline const QString UpdateMode = QStringLiteral("Update");

    // The mode is the OK button's caption ("Add", "Update", ...).
    void SetMode(const QString& okCaption);
    QString Mode() const;
    bool IsUpdate() const { return Mode() == UpdateMode; }

    // The class-level Delete of every dialog: the Yes/No question (No the
    // default) and, on Yes, the call; OK when the server deleted, Cancel when
    // the user said No or the server refused (its message shown).
    template <class Call>
    static int ConfirmAndCall(const QString& caption, const QString& question, Call&& call,
                              const QString& failMessage, QWidget* parent) {
        if (!AskYesNo(caption, question, parent)) return mrCancel;
        return CallService(std::forward<Call>(call), failMessage, parent) ? mrOk : mrCancel;
    }

    // A pick list's entries as the server sent them, in one insertion (a
    // list of every model number in stock takes its rows at once).
    static void FillPickList(QComboBox* box, const TRawUtf8DynArray& texts);

    virtual void btn_OKClick() = 0;
    void btn_CancelClick();

    // What the role must allow for OK to save: the workshop's records unless
    // a dialog says otherwise. A user without it still opens the dialog and
    // reads the record; OK stands disabled with the reason as its tooltip.
    virtual TWriteRight SaveRight() const { return TWriteRight::Records; }
    bool SaveLocked() const { return saveLocked_; }

    QPushButton* btn_Ok = nullptr;
    QPushButton* btn_Cancel = nullptr;

protected:
    TEditorBase(services::Session& session, QWidget* parent);
    // Escape and the window's close button answer like "Cancel".
    void reject() override { btn_CancelClick(); }
    // OK is locked as the dialog shows, when the role lacks SaveRight.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Puts `form` above the button strip, fixes the dialog's size and centres
    // it on the screen.
    void BuildFrame(QLayout* form, QSize size, int stripHeight = ButtonStripHeight);

    // ---- form pieces --------------------------------------------------------
    // The dialogs' font: Tahoma at 11 pixels (8 point at 96 dpi).
    void UseDialogFont();
    // A form column: labels right-aligned beside fields that take the width.
    static QFormLayout* NewColumn();
    // Widgets named for the tests and the layout files.
    QLineEdit* NewLine(QLineEdit*& edit, const char* name);
    // Tab moves on to the next box instead of typing a tab.
    QPlainTextEdit* NewMemo(QPlainTextEdit*& memo, const char* name);
    // An editable box takes any text and never adds it to its list.
    QComboBox* NewCombo(QComboBox*& box, const char* name, bool editable);
    // "Active" with its caption left of the box, checked.
    QCheckBox* NewActiveBox(QCheckBox*& box);
    // A labelled row; the label is the field's buddy, named `labelName`
    // (else "lbl_" and the field's name after its prefix: edt_Name, lbl_Name),
    // and a multi-line field's label sits at its top.
    QLabel* AddRow(QFormLayout* form, const QString& caption, QWidget* field,
                   const char* labelName = nullptr);
    // Tab order in the listed order; null entries (widgets a mode lacks) are skipped.
    void SetTabOrderOf(std::initializer_list<QWidget*> order);

    // ---- required fields ----------------------------------------------------
    // OK with the box empty says `message`, puts the focus in the box and
    // saves nothing. Only an empty text is refused (blanks pass).
    void RequireText(QLineEdit* edit, const QString& message);
    void RequireText(QComboBox* box, const QString& message);
    // The required boxes in the order they were named; false after the
    // first empty one was said.
    bool CheckRequired();

    services::Session& session_;

private:
    struct Required {
        QWidget* box;
        std::function<QString()> text;
        QString message;
    };
    std::vector<Required> required_;
    bool saveLocked_ = false;
};

// What the user chooses when the record changed since the dialog showed it.
enum class TConflictChoice { Reload, Overwrite, Cancel };
// "This job was changed by pieter at 2024-05-06 07:08:09 after you opened
// it." with Reload, Overwrite and Cancel (the default).
TConflictChoice AskConflict(const QString& noun, const std::string& editedBy, const std::string& editedOn,
                            QWidget* parent);
// "This job was deleted by another user."
QString DeletedMeanwhileText(const QString& noun);

template <class R> class TRecordEditor : public TEditorBase {
public:
    // The one save of every record dialog: the required fields, the record
    // from the dialog, the dialog's own checks and values (BeforeSave), the
    // audit names, then the update or the create; OK closes the dialog.
    void btn_OKClick() override {
        if (!CheckRequired()) return;
        R record = ReadRecord();
        if (!BeforeSave(record)) return;
        const std::string user = CurrentUserName(session_);
        record.EditedBy = user; // an update keeps the stored CreatedBy
        if (IsUpdate()) {
            SaveUpdate(record);
            return;
        }
        record.CreatedBy = user;
        if (CallService([&] { return CreateRecord(record); }, QStringLiteral("Error adding record"), this))
            Accept();
    }

protected:
    using TEditorBase::TEditorBase;

    // The server's calls of the save: the new record's ID (0 or below:
    // refused), whether the changed record was stored, and the stored record
    // (false when there is none).
    virtual std::int64_t CreateRecord(const R& record) = 0;
    virtual bool UpdateRecord(const R& record) = 0;
    virtual bool ReadStored(TID id, R& stored) = 0;
    // What the messages call the record: "job", "stock item", ...
    virtual QString RecordNoun() const = 0;
    // The dialog now works from the stored version `stored` (Reload, or
    // Overwrite over it): what the dialog keeps of the record besides its
    // copy follows it (the name a rename starts from).
    virtual void StoredVersionTaken(const R& stored) { (void)stored; }
    // The dialog's checks beyond the required fields and the values it sets
    // itself; false keeps the dialog open (the check said why).
    virtual bool BeforeSave(R& record) {
        (void)record;
        return true;
    }

    // Shows a record: the dialog works on its copy from now on.
    void ShowRecord(const R& record) {
        record_ = record;
        bindings_.FillFrom(record_);
    }
    // The copy with the dialog's values.
    R ReadRecord() const {
        R r = record_;
        bindings_.ReadInto(r);
        return r;
    }
    // Edits a copy of the caller's record; the caller's record is never written.
    int ExecEdit(const R& callerRecord) {
        ShowRecord(callerRecord);
        return exec();
    }
    // The server accepted the change: the dialog closes with OK.
    void Accept() { done(mrOk); }

    TBindings<R> bindings_;

private:
    // The update carries the EditedOn the dialog was filled from, and the
    // server refuses it when the stored record changed since. A refusal is
    // told apart by reading the record again: gone (the dialog closes with
    // OK, so the caller's list reloads without it), changed by someone else
    // (the user chooses), or the same version refused for another reason.
    void SaveUpdate(R record) {
        for (;;) {
            bool saved = false;
            {
                TWaitCursor wait;
                saved = UpdateRecord(record);
            }
            if (saved) {
                Accept();
                return;
            }
            R stored{};
            bool found = false;
            {
                TWaitCursor wait;
                found = ReadStored(record.ID, stored);
            }
            if (!found) {
                ShowMessage(DeletedMeanwhileText(RecordNoun()), this);
                done(mrOk);
                return;
            }
            if (stored.EditedOn == record.EditedOn) {
                ShowMessage(QStringLiteral("Error updating record"), this);
                return;
            }
            switch (AskConflict(RecordNoun(), stored.EditedBy, stored.EditedOnText(), this)) {
            case TConflictChoice::Reload:
                // The stored record is shown; what the user typed is gone.
                StoredVersionTaken(stored);
                ShowRecord(stored);
                return;
            case TConflictChoice::Overwrite:
                // The user's version over the stored one, once: a save that
                // meets yet another version asks again.
                StoredVersionTaken(stored);
                record.EditedOn = record_.EditedOn = stored.EditedOn;
                continue;
            case TConflictChoice::Cancel:
                return; // back to the dialog, nothing lost
            }
        }
    }

    R record_{};
};

} // namespace vantorly
