/*
 * Shows one client in a modal two-column form and passes adds, edits and deletes to the session's
 * client service. The constructor creates the widgets and then ties each to a TOrmClient field, so
 * records travel between form and service through bindings_ rather than field by field. Add and
 * Edit run such a form, while Delete skips it and needs only a question and a service call.
 */
#include "Client.AddEditDelete.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vantorly {

TClient_AddEditDelete::TClient_AddEditDelete(services::Session& session, QWidget* parent)
    : TRecordEditor(session, parent) {
    setObjectName(QStringLiteral("TClient_AddEditDelete"));
    // Has to come before the bindings: the widget pointers are null until buildForm fills them.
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
    UseDialogFont();
    QFormLayout* left = NewColumn();
    AddRow(left, QStringLiteral("Account No"), NewLine(edt_AccountNo, "edt_AccountNo"));
    AddRow(left, QStringLiteral("Name"), NewLine(edt_Name, "edt_Name"));
    AddRow(left, QStringLiteral("Surname"), NewLine(edt_Surname, "edt_Surname"));
    AddRow(left, QStringLiteral("Email"), NewLine(edt_Email, "edt_Email"));
    AddRow(left, QStringLiteral("Cell No"), NewLine(edt_CellNo, "edt_CellNo"));
    AddRow(left, QStringLiteral("Address"), NewMemo(mmo_Address, "mmo_Address"));

    QFormLayout* right = NewColumn();
    AddRow(right, QStringLiteral("Company"), NewLine(edt_Company, "edt_Company"));
    AddRow(right, QStringLiteral("Vat No"), NewLine(edt_VatNo, "edt_VatNo"));
    AddRow(right, QStringLiteral("Notes"), NewMemo(mmo_Notes, "mmo_Notes"));
    auto* activeRow = new QHBoxLayout;
    activeRow->addWidget(NewActiveBox(cbx_IsActive));
    activeRow->addStretch(1);
    right->addRow(QString(), activeRow);

    auto* columns = new QHBoxLayout;
    // Equal stretch factors give both columns the same share of the width left over beside the 16
    // pixel gap.
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    BuildFrame(columns, QSize(DialogWidth, DialogHeight));

    // Goes down the left column, then the right, then to the buttons. A new field needs an entry
    // here as well as a row and a binding.
    SetTabOrderOf({edt_AccountNo, edt_Name, edt_Surname, edt_Email, edt_CellNo, mmo_Address, edt_Company,
                   edt_VatNo, mmo_Notes, cbx_IsActive, btn_Ok, btn_Cancel});
    edt_AccountNo->setFocus();
    RequireText(edt_AccountNo, QStringLiteral("Must have an Account number"));
}

int TClient_AddEditDelete::runAdd() {
    setWindowTitle(QStringLiteral("New Client"));
    SetMode(AddMode);
    TOrmClient fresh;
    // Set before the record is shown, so the Active box starts out checked and a new client is
    // active unless the user clears it.
    fresh.IsActive = true;
    ShowRecord(fresh);
    return exec();
}

int TClient_AddEditDelete::runEdit(const TOrmClient& client) {
    setWindowTitle(QStringLiteral("Edit Client (%1)").arg(client.ID));
    SetMode(UpdateMode);
    return ExecEdit(client);
}

std::int64_t TClient_AddEditDelete::CreateRecord(const TOrmClient& client) {
    return Need(session_.ClientService).CreateClient(client);
}

bool TClient_AddEditDelete::UpdateRecord(const TOrmClient& client) {
    return Need(session_.ClientService).UpdateClient(client);
}

bool TClient_AddEditDelete::ReadStored(TID id, TOrmClient& stored) {
    return Need(session_.ClientService).ReadClient(id, stored);
}

int TClient_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    // Lives on the stack, so it is destroyed however the call ends. The parent must outlive the
    // modal loop, because a Qt parent deletes its children.
    TClient_AddEditDelete dialog(session, parent);
    return dialog.runAdd();
}

int TClient_AddEditDelete::Edit(const TOrmClient& client, QWidget* parent, services::Session& session) {
    TClient_AddEditDelete dialog(session, parent);
    return dialog.runEdit(client);
}

int TClient_AddEditDelete::Delete(const TOrmClient& client, QWidget* parent, services::Session& session) {
    // Both names go in with one arg call, so a first name that itself contains "%2" stays plain
    // text. Ann Lee gives "Delete Client - Ann Lee".
    const QString text =
        QStringLiteral("Delete Client - %1 %2")
            .arg(QString::fromStdString(client.FirstName), QString::fromStdString(client.Surname));
    // The lambda captures by reference, so it has to run before this method returns.
    return ConfirmAndCall(
        QStringLiteral("Delete Client"), text,
        [&] {
            std::int64_t id = client.ID;
            return Need(session.ClientService).DeleteClient(id);
        },
        QStringLiteral("Error Deleting Client"), parent);
}

} // namespace vantorly
