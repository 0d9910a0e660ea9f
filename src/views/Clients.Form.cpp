/*
 * Shows clients in one list and runs the dialogs that change them. FetchAll gets the records from
 * the client service, and ShowFetched then turns them into rows, filters them and selects the
 * earlier client again. The two remembered IDs carry the selection across that refill, because
 * rows and record pointers do not outlast it. The actions take the selected client, open a dialog
 * and reload when it returns mrOk, so the list changes through a new fetch and not by editing its
 * rows.
 */
#include "Clients.Form.h"

#include "Client.AddEditDelete.h"
#include "Jobs.AddEditDelete.h"
#include "uActions.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uScanInput.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QMenu>

namespace vantorly {

// ---- column table -------------------------------------------------------------

std::vector<TColumnDef<TOrmClient>> TClientsForm::ClientColumns() {
    using R = TOrmClient;
    // These helpers take a pointer to a string member, so that a plain column shows and sorts by
    // the same field. Columns whose text is derived, such as ID or Active, give their own
    // functions instead.
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    // Time stamps compare by their texts: the pattern sorts chronologically.
    auto stamp = [](std::string (R::*t)() const) {
        // The member pointer t is captured by value, since the comparison lives on in the returned
        // table after this call has ended.
        return TColumnCompare<R>(CompareStringsOn<R>([t](const R& r) { return (r.*t)(); }));
    };
    // Columns the design leaves at the control's default width get one that
    // shows what they hold.
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"Account No", 80, true, text(&R::AccNo), str(&R::AccNo)},
        {"Name", 250, true, text(&R::FirstName), str(&R::FirstName)},
        {"Surname", 120, true, text(&R::Surname), str(&R::Surname)},
        {"Company", 150, true, text(&R::Company), str(&R::Company)},
        {"Vat No", 90, true, text(&R::VatNo), str(&R::VatNo)},
        {"Email", 180, true, text(&R::Email), str(&R::Email)},
        {"Address", 180, true, text(&R::Address), str(&R::Address)},
        {"Cell No", 110, true, text(&R::CellNo), str(&R::CellNo)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); }, stamp(&R::CreatedOnText),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); }, stamp(&R::EditedOnText),
         ServerStampValue<R>(&R::EditedOn)},
        {"Active", 50, true, [](const R& r) { return std::string(YesNoText(r.IsActive)); },
         CompareFlagsOn<R>(&R::IsActive)},
    };
}

std::optional<QColor> TClientsForm::vstClientBeforeCellPaint(const TOrmClient& client) {
    // Both states get a colour, so an empty result comes from an invalid QColor alone; the list
    // then leaves the row's background unpainted.
    const QColor c = client.IsActive ? RowColourGreen : RowColourGrey;
    if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
    return c;
}

// ---- creation ---------------------------------------------------------------------

TClientsForm::TClientsForm(QWidget* parent, services::Session& session)
    : TViewBase(parent), session_(session),
      clients_(this, {QStringLiteral("vstClient"), QStringLiteral("vstClients")}, ClientColumns()) {
    setObjectName(QStringLiteral("ClientsForm"));
    vstClient = clients_.Tree();
    // The popup set up further down takes the menu and the actions as plain pointers. They are
    // null until this call has made them, so it has to come first.
    buildActions();
    BuildFrame(vstClient, {}); // one status text, no panels

    clients_.SetRowColour(vstClientBeforeCellPaint);
    clients_.onChange = [this](int node) { vstClientChange(node); };
    clients_.EditOnDoubleClick([this](TOrmClient& client) { editClient(client); });
    SetPopup(clients_, {pum_Clients, {act_Add, act_Edit, act_Delete}});
    // A scanned account number selects its client; nothing opens.
    ConnectScanInput(pnl_Filter, clients_.List(),
                     TScanInput<TOrmClient>{[](const TOrmClient& c) { return std::vector{c.AccNo}; }}, this);
    AddList(clients_, true);
    // No data until the tab page is shown.
}

TClientsForm::~TClientsForm() = default;

void TClientsForm::buildActions() {
    act_Add = MakeAction(this, "act_Add", "&Add", ImageIndex::Add, &TClientsForm::act_AddExecute);
    act_Edit = MakeAction(this, "act_Edit", "&Edit", ImageIndex::Edit, &TClientsForm::act_EditExecute);
    act_Delete =
        MakeAction(this, "act_Delete", "&Delete", ImageIndex::Delete, &TClientsForm::act_DeleteExecute);
    act_NewJob = MakeAction(this, "act_NewJob", "Create Job ...", &TClientsForm::act_NewJobExecute);
    // Add, edit and delete are handed to SetPopup in the constructor. This action is not among
    // them, so it is marked as a writing one here.
    MarkWrite(act_NewJob);

    pum_Clients = new QMenu(this);
    pum_Clients->setObjectName(QStringLiteral("pum_Clients"));
    pum_Clients->addActions({act_Add, act_Edit, act_Delete});
    pum_Clients->addSeparator();
    pum_Clients->addAction(act_NewJob);
}

// ---- loading -------------------------------------------------------------------------

void TClientsForm::FetchAll() {
    // The flag is read when the call runs, so a changed activeOnly_ takes effect with the next
    // fetch. It goes to the service; the text filter has no part in it.
    clients_.Fetch([&](auto& a) { return Need(session_.ClientService).ListClients(activeOnly_, a); },
                   QStringLiteral("Error retrieving Clients"), this);
}

void TClientsForm::ShowFetched() {
    // The rows must exist before the filter can hide any or the status text can count them. The
    // selection comes last, when the rows are in their final state.
    clients_.Fill();
    edt_FilterChange();
    RestoreSelection();
}

void TClientsForm::SetActiveOnly(bool activeOnly) {
    // Setting the same value costs no server call. The view starts with true, so asking a new view
    // for active clients alone does nothing here.
    if (activeOnly == activeOnly_) return;
    activeOnly_ = activeOnly;
    Reload();
}

void TClientsForm::RestoreSelection() {
    clients_.List().RestoreSelection(rememberedClientID_, currentClientID_);
}

void TClientsForm::edt_FilterChange() {
    // The base class applies the filter and this override adds the count. With 120 clients of
    // which the filter leaves 7, the text still says 120.
    TViewBase::edt_FilterChange();
    // All rows, the hidden ones included.
    SetPanel(0, QStringLiteral("Client Records = %1").arg(vstClient->NodeCount()));
}

void TClientsForm::vstClientChange(int node) {
    // Node -1 reports that no row is selected. Both IDs are kept then: if client 42 was selected
    // and a refill drops the selection, RestoreSelection still asks for 42. The current ID can
    // therefore name a client that is no longer selected.
    if (node < 0) return;
    if (const TOrmClient* client = clients_.Record(node)) rememberedClientID_ = currentClientID_ = client->ID;
}

// ---- menu and actions ---------------------------------------------------------------

void TClientsForm::vstClientGetPopupMenu(const QPoint& globalPos) { ShowPopup(clients_, globalPos); }

void TClientsForm::act_AddExecute() {
    // Closing the dialog with another result leaves the list as it is and saves the fetch.
    if (TClient_AddEditDelete::Add(this, session_) == mrOk) Reload();
}

void TClientsForm::act_EditExecute() {
    if (TOrmClient* client = clients_.SelectedOrSay(this)) editClient(*client);
}

// The reference points at a record of the list, which Reload fetches anew, so client must not be
// used after that call.
void TClientsForm::editClient(TOrmClient& client) {
    if (TClient_AddEditDelete::Edit(client, this, session_) == mrOk) Reload();
}

void TClientsForm::act_DeleteExecute() {
    if (const TOrmClient* client = clients_.SelectedOrSay(this))
        if (TClient_AddEditDelete::Delete(*client, this, session_) == mrOk) Reload();
}

void TClientsForm::act_NewJobExecute() {
    // The new job is listed by the jobs view from its next reload on.
    if (const TOrmClient* client = clients_.SelectedOrSay(this))
        if (TJob_AddEditDelete::NewForClient(*client, this, session_) == mrOk) Reload();
}

} // namespace vantorly
