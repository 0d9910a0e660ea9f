#pragma once
// The base of the add, edit and delete dialogs: the OK/Cancel strip at the
// bottom, the mode carried by the OK button's caption, and the record being
// edited. A dialog edits a copy; the caller's record takes the dialog's
// values only once the server has accepted them, so a refused update
// followed by Cancel leaves the caller's record as it was stored.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "uBindings.h"
#include "uServiceAccess.h"
#endif
#include "uModalResult.h"

#include <QDialog>
#include <QSize>
#include <QString>

class QLayout;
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

    virtual void btn_OKClick() = 0;
    void btn_CancelClick();

    QPushButton* btn_Ok = nullptr;
    QPushButton* btn_Cancel = nullptr;

protected:
    TEditorBase(services::Session& session, QWidget* parent);
    // Escape and the window's close button answer like "Cancel".
    void reject() override { btn_CancelClick(); }

    // Puts `form` above the button strip, fixes the dialog's size and centres
    // it on the screen.
    void BuildFrame(QLayout* form, QSize size, int stripHeight = ButtonStripHeight);

    services::Session& session_;
};

template <class R> class TRecordEditor : public TEditorBase {
protected:
    using TEditorBase::TEditorBase;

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
    // Edits the caller's record: it receives the saved values on OK only.
    int ExecEdit(R& callerRecord) {
        target_ = &callerRecord;
        ShowRecord(callerRecord);
        return exec();
    }
    // The server accepted `saved`: the caller's record (if any) takes it and
    // the dialog closes with OK.
    void Accept(const R& saved) {
        if (target_) *target_ = saved;
        done(mrOk);
    }

    TBindings<R> bindings_;

private:
    R record_{};
    R* target_ = nullptr;
};

} // namespace vantorly
