#pragma once
// The bin, supplier and site dialogs are one design: a name, for bins a
// location, notes and the active flag. Stock items refer to bins and
// suppliers by name, so their update passes the name as it was to the server
// (which rewrites it in the stock) and their delete first says how many stock
// items use the record. Sites are not named in the stock: no usage check, and
// the delete question is its first line alone. TNamedEditorTraits holds every
// difference of the dialogs.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "NameKey.h"
#include "Records.h"
#include "Session.h"
#include "uMessages.h"
#include "uServiceAccess.h"
#endif

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantorly {

template <class R> struct TNamedEditorTraits {
    QSize size;                // the dialog's client area
    QString nameCaption;       // "Bin"
    const char* nameLabel;     // "lbl_BinName"
    const char* nameBox;       // "edt_BinName"
    std::string R::*name;      // &TOrmBin::Bin
    std::string R::*location;  // null: no location box
    const char* locationLabel; // "lbl_BinLocation"
    const char* locationBox;   // "edt_BinLocation"
    QString addCaption;        // "New Bin"
    QString editCaption;       // "Edit Bin (%1)" with the ID
    QString missingName;       // "Must have a Bin name"
    QString deleteCaption;     // "Delete Bin"
    QString usedLine;          // "Bin used %1 times"
    QString clearLine;         // what a delete does to the stock
    QString deleteError;       // "Error Deleting Bin"
    std::function<std::int64_t(services::Session&, const R&)> create;
    std::function<bool(services::Session&, const std::string& oldName, const R&)> update;
    std::function<bool(services::Session&, const R&)> erase;
    // The stored record of an ID (false: none), and what messages call it ("bin").
    std::function<bool(services::Session&, TID, R&)> read;
    QString noun;
    // Null: no usage check before a delete.
    std::function<bool(services::Session&, const std::string& name, std::int64_t& count)> countUsage;
    // Every record, inactive ones too, to see before a create or a rename
    // whether another one has the name (as NameKey compares); null: names
    // may repeat (sites).
    std::function<bool(services::Session&, std::vector<R>& all)> listAll = nullptr;
    QString nameTaken = QString(); // "A bin with this name already exists"
};

template <class R> class TNamedRecordEditor : public TRecordEditor<R> {
    using Base = TRecordEditor<R>;

public:
    // The delete question and call; no dialog window. Abort when the usage
    // count cannot be had (nothing deleted, nothing asked).
    static int DeleteRecord(const TNamedEditorTraits<R>& traits, const R& record, QWidget* parent,
                            services::Session& session) {
        QString first =
            QStringLiteral("%1 - %2").arg(traits.deleteCaption, QString::fromStdString(record.*traits.name));
        if (traits.location) first += QLatin1Char(' ') + QString::fromStdString(record.*traits.location);
        QStringList lines{first};
        if (traits.countUsage) {
            std::int64_t count = 0;
            if (!CallService([&] { return traits.countUsage(session, record.*traits.name, count); },
                             QStringLiteral("Error checking usage in stock"), parent))
                return mrAbort;
            if (count > 0) lines << traits.usedLine.arg(count) << traits.clearLine;
            lines << QStringLiteral("Do you want to continue?");
        }
        return TEditorBase::ConfirmAndCall(
            traits.deleteCaption, lines.join(QStringLiteral("\r\n")),
            [&] { return traits.erase(session, record); }, traits.deleteError, parent);
    }

    // The name as it was before this edit: what the stock items carry.
    const std::string& OldName() const { return oldName_; }

    QLabel* lbl_Name = nullptr;
    QLineEdit* edt_Name = nullptr;
    QLabel* lbl_Location = nullptr;
    QLineEdit* edt_Location = nullptr; // null without a location
    QLabel* lbl_Notes = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;
    QCheckBox* cbx_IsActive = nullptr;

protected:
    TNamedRecordEditor(TNamedEditorTraits<R> traits, services::Session& session, QWidget* parent)
        : Base(session, parent), traits_(std::move(traits)) {
        buildForm();
        this->bindings_.Text(edt_Name, traits_.name);
        if (edt_Location) this->bindings_.Text(edt_Location, traits_.location);
        this->bindings_.Text(mmo_Notes, &R::Notes);
        this->bindings_.Check(cbx_IsActive, &R::IsActive);
    }

    bool BeforeSave(R& record) override {
        // The server refuses such a name too; here the user is told why.
        if (traits_.listAll && (!this->IsUpdate() || !SameName(oldName_, record.*traits_.name)))
            return NameIsFree(record, this->IsUpdate() ? QStringLiteral("Error updating record")
                                                       : QStringLiteral("Error adding record"));
        return true;
    }
    std::int64_t CreateRecord(const R& record) override { return traits_.create(this->session_, record); }
    bool UpdateRecord(const R& record) override { return traits_.update(this->session_, oldName_, record); }
    bool ReadStored(TID id, R& stored) override { return traits_.read(this->session_, id, stored); }
    QString RecordNoun() const override { return traits_.noun; }
    // The server takes a rename from the name it holds.
    void StoredVersionTaken(const R& stored) override { oldName_ = stored.*traits_.name; }

    // A new record: empty boxes, "Active" checked.
    int RunAdd() {
        this->setWindowTitle(traits_.addCaption);
        this->SetMode(TEditorBase::AddMode);
        R fresh{};
        fresh.IsActive = true;
        this->ShowRecord(fresh);
        return this->exec();
    }
    int RunEdit(const R& record) {
        this->setWindowTitle(traits_.editCaption.arg(record.ID));
        this->SetMode(TEditorBase::UpdateMode);
        oldName_ = record.*traits_.name;
        return this->ExecEdit(record);
    }

private:
    // No other record has the record's name; when one has, says so and puts
    // the focus on the name. False too when the records cannot be listed
    // (with the step's own message).
    bool NameIsFree(const R& record, const QString& failMessage) {
        std::vector<R> all;
        if (!CallService([&] { return traits_.listAll(this->session_, all); }, failMessage, this))
            return false;
        for (const R& other : all) {
            if (other.ID == record.ID || !SameName(other.*traits_.name, record.*traits_.name)) continue;
            ShowMessage(traits_.nameTaken, this);
            edt_Name->setFocus();
            return false;
        }
        return true;
    }

    void buildForm() {
        this->UseDialogFont();
        QFormLayout* form = TEditorBase::NewColumn();
        lbl_Name = this->AddRow(form, traits_.nameCaption, this->NewLine(edt_Name, traits_.nameBox),
                                traits_.nameLabel);
        if (traits_.location)
            lbl_Location =
                this->AddRow(form, QStringLiteral("Location"),
                             this->NewLine(edt_Location, traits_.locationBox), traits_.locationLabel);
        lbl_Notes =
            this->AddRow(form, QStringLiteral("Notes"), this->NewMemo(mmo_Notes, "mmo_Notes"), "lbl_Notes");
        auto* activeRow = new QHBoxLayout;
        activeRow->addWidget(this->NewActiveBox(cbx_IsActive));
        activeRow->addStretch(1);
        form->addRow(QString(), activeRow);

        this->btn_Ok->setText(QStringLiteral("Ok"));
        this->btn_Ok->setIconSize(QSize(24, 24));
        this->btn_Cancel->setIconSize(QSize(24, 24));
        // The client area as designed; the frame is the window system's.
        this->BuildFrame(form, traits_.size);

        this->SetTabOrderOf(
            {edt_Name, edt_Location, mmo_Notes, cbx_IsActive, this->btn_Ok, this->btn_Cancel});
        edt_Name->setFocus();
        this->RequireText(edt_Name, traits_.missingName);
    }

    TNamedEditorTraits<R> traits_;
    std::string oldName_;
};

} // namespace vantorly
