#pragma once
// The "Clients" tab: the workshop's clients in one filterable, sortable list
// with one status text below; from its popup menu clients are added, edited
// and deleted and a new job is opened with a client's data.
#include "uViewBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uListPane.h"
#endif

#include <QColor>

#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace vantorly {

class TClientsForm : public TViewBase {
    Q_OBJECT
public:
    explicit TClientsForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    ~TClientsForm() override;

    // ---- what the main window calls --------------------------------------
    // Reloads when the flag changes; the main window's toggle for hidden
    // clients passes the opposite of its check mark.
    void SetActiveOnly(bool activeOnly);
    void SetShowInactive(bool showInactive) override { SetActiveOnly(!showInactive); }

    // ---- view operations -------------------------------------------------
    void RestoreSelection();
    void edt_FilterChange() override;

    bool ActiveOnly() const { return activeOnly_; }
    TID CurrentClientID() const { return currentClientID_; }
    TRecordList<TOrmClient>& ClientList() { return clients_.List(); }

    // ---- column table and row colour ---------------------------------------
    static std::vector<TColumnDef<TOrmClient>> ClientColumns();
    static std::optional<QColor> vstClientBeforeCellPaint(const TOrmClient& client);

    // ---- event handlers --------------------------------------------------
    void vstClientChange(int node);
    void vstClientGetPopupMenu(const QPoint& globalPos);
    void act_AddExecute();
    void act_EditExecute();
    void act_DeleteExecute();
    void act_NewJobExecute();

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstClient = nullptr;
    QAction* act_Add = nullptr;
    QAction* act_Edit = nullptr;
    QAction* act_Delete = nullptr;
    QAction* act_NewJob = nullptr;
    QMenu* pum_Clients = nullptr;

protected:
    void FetchAll() override;
    void ShowFetched() override;

private:
    void buildActions();
    // The edit action on the selected client, and a double click on a row.
    void editClient(TOrmClient& client);

    services::Session& session_;
    bool activeOnly_ = true;
    TID rememberedClientID_ = 0;
    TID currentClientID_ = 0;
    TListPane<TOrmClient> clients_;
};

} // namespace vantorly
