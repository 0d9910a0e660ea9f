/*
 * Runs the client dialog for adding and editing, and the delete question. The constructor builds
 * the form and then ties each box to a field of TOrmClient; runAdd or runEdit sets the mode and
 * shows the dialog. OK checks the account number, reads the boxes into a record and sends it to
 * ClientService, as an update or a new client depending on the mode. The dialog is accepted only
 * after the service call succeeded.
 */
#include "Client.AddEditDelete.h"

#include "uMessages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vantorly {

TClient_AddEditDelete::TClient_AddEditDelete(services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent) {
    setObjectName(QStringLiteral("TClient_AddEditDelete"));
    // Must come before the bindings: the box pointers passed to them are set in here.
    buildForm();
    using R = TOrmClient;
    bindings_.Text(edt_AccountNo, &R::AccNo);
    bindings_.Text(edt_Name, &R::FirstName);
    bindings_.Text(edt_Surname, &R::Surname);
    bindings_.Text(edt_Email, &R::Email);
    bindings_.Text(edt_CellNo, &R::CellNo);
    bindings_.Text(mmo_Address, &R::Address);
    bindings_.Text(edt_Company, &R::Company);
    bindings_.Text(edt_VatNo, &R::VatNo);
    bindings_.Text(mmo_Notes, &R::Notes);
    bindings_.Check(cbx_IsActive, &R::IsActive);
}

void TClient_AddEditDelete::buildForm() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    // Adds one captioned row and derives the label's object name from the box's: the part after
    // the first underscore of "edt_AccountNo" gives "lbl_AccountNo". A box name therefore needs
    // its prefix and underscore.
    auto row = [this](QFormLayout* form, const QString& caption, QWidget* box, const char* name) {
        box->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(name).section(QLatin1Char('_'), 1));
        label->setBuddy(box);
        // A memo is several lines high, so its caption is aligned with the top instead of the
        // middle.
        if (qobject_cast<QPlainTextEdit*>(box)) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        form->addRow(label, box);
    };
    // Takes the member pointer by reference, so one expression creates the edit, stores it in the
    // member and passes it on to row().
    auto line = [this](QLineEdit*& e) { return e = new QLineEdit(this); };
    auto memo = [this](QPlainTextEdit*& m) {
        m = new QPlainTextEdit(this);
        // Otherwise Tab would type a tab character into the memo and the keyboard could not move
        // on with it.
        m->setTabChangesFocus(true);
        return m;
    };
    auto column = [] {
        auto* form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        return form;
    };

    QFormLayout* left = column();
    row(left, QStringLiteral("Account No"), line(edt_AccountNo), "edt_AccountNo");
    row(left, QStringLiteral("Name"), line(edt_Name), "edt_Name");
    row(left, QStringLiteral("Surname"), line(edt_Surname), "edt_Surname");
    row(left, QStringLiteral("Email"), line(edt_Email), "edt_Email");
    row(left, QStringLiteral("Cell No"), line(edt_CellNo), "edt_CellNo");
    row(left, QStringLiteral("Address"), memo(mmo_Address), "mmo_Address");

    QFormLayout* right = column();
    row(right, QStringLiteral("Company"), line(edt_Company), "edt_Company");
    row(right, QStringLiteral("Vat No"), line(edt_VatNo), "edt_VatNo");
    row(right, QStringLiteral("Notes"), memo(mmo_Notes), "mmo_Notes");
    cbx_IsActive = new QCheckBox(QStringLiteral("Active"), this);
    cbx_IsActive->setObjectName(QStringLiteral("cbx_IsActive"));
    cbx_IsActive->setLayoutDirection(Qt::RightToLeft); // the caption left of the box
    cbx_IsActive->setChecked(true);
    auto* activeRow = new QHBoxLayout;
    activeRow->addWidget(cbx_IsActive);
    // The stretch takes the spare width, so the check box stays at the left of the field column.
    activeRow->addStretch(1);
    right->addRow(QString(), activeRow);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    BuildFrame(columns, QSize(DialogWidth, DialogHeight));

    // Down the left column, then the right, then the buttons. The loop links neighbours, so these
    // 12 widgets make 11 pairs; a box added to the form belongs in this list at its visible place.
    QWidget* order[] = {edt_AccountNo, edt_Name,  edt_Surname, edt_Email,    edt_CellNo, mmo_Address,
                        edt_Company,   edt_VatNo, mmo_Notes,   cbx_IsActive, btn_Ok,     btn_Cancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    edt_AccountNo->setFocus();
}

int TClient_AddEditDelete::runAdd() {
    setWindowTitle(QStringLiteral("New Client"));
    SetMode(AddMode);
    TOrmClient fresh;
    // The new record is shown in the boxes, so the flag is set on it as well as on the check box
    // in buildForm().
    fresh.IsActive = true;
    ShowRecord(fresh);
    return exec();
}

int TClient_AddEditDelete::runEdit(TOrmClient& client) {
    // The caption carries the record's ID, not the account number: ID 42 gives "Edit Client (42)".
    setWindowTitle(QStringLiteral("Edit Client (%1)").arg(client.ID));
    SetMode(UpdateMode);
    return ExecEdit(client);
}

void TClient_AddEditDelete::btn_OKClick() {
    // The one check made before the server is called. It returns with the dialog still open and
    // the focus in the box to be filled.
    if (edt_AccountNo->text().isEmpty()) {
        ShowMessage(QStringLiteral("Must have an Account number"), this);
        edt_AccountNo->setFocus();
        return;
    }
    // Read once, after the check; the user names below go into this copy and not into the boxes.
    TOrmClient client = ReadRecord();
    const std::string user = CurrentUserName(session_);
    if (IsUpdate()) {
        client.EditedBy = user; // CreatedBy keeps its stored value
        // When the call does not succeed, Accept is skipped, so the entered values remain for
        // another try.
        if (CallService([&] { return Need(session_.ClientService).UpdateClient(client); },
                        QStringLiteral("Error updating record"), this))
            Accept(client);
        return;
    }
    // A new client starts with the same user as creator and last editor.
    client.CreatedBy = client.EditedBy = user;
    std::int64_t id = 0;
    // The lambda both keeps the new ID, through the captured reference, and returns it as the
    // call's result, so an ID of 0 counts as failure.
    if (CallService([&] { return id = Need(session_.ClientService).CreateClient(client); },
                    QStringLiteral("Error adding record"), this)) {
        // The record was sent without its ID; it is filled in before Accept so that the accepted
        // record carries the one the server gave.
        client.ID = id;
        Accept(client);
    }
}

int TClient_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    TClient_AddEditDelete dialog(session, parent);
    return dialog.runAdd();
}

int TClient_AddEditDelete::Edit(TOrmClient& client, QWidget* parent, services::Session& session) {
    TClient_AddEditDelete dialog(session, parent);
    return dialog.runEdit(client);
}

int TClient_AddEditDelete::Delete(const TOrmClient& client, QWidget* parent, services::Session& session) {
    // Both names go into a single arg() call, which replaces in one pass: a "%2" inside the first
    // name is left as text and not filled with the surname.
    const QString text =
        QStringLiteral("Delete Client - %1 %2")
            .arg(QString::fromStdString(client.FirstName), QString::fromStdString(client.Surname));
    // The lambda refers to the caller's client and session, so it is only valid while this call
    // runs. The ID alone is sent to the service.
    return ConfirmAndCall(
        QStringLiteral("Delete Client"), text,
        [&] {
            std::int64_t id = client.ID;
            return Need(session.ClientService).DeleteClient(id);
        },
        QStringLiteral("Error Deleting Client"), parent);
}

} // namespace vantorly
