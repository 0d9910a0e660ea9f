/*
 * Lists login entries up to a limit the user can change, and lets administrators delete the
 * selected ones. The view's callback reads limit_ whenever it loads, so a change of limit needs no
 * more than a new value followed by Reload(). Deleting goes through the service and then reloads,
 * so the list shows what the server holds rather than a local edit. The administrator check guards
 * both the visibility of the delete action and its execution.
 */
#include "UserLogs.Main.h"

#include "uActions.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uResources.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace vantorly {

namespace {
// Config() may answer null, and the built-in default then stands in for the stored choice.
int storedLimit() {
    const TConfig* config = Config();
    return config ? config->UserLogsLimit : TConfig::DefaultUserLogsLimit;
}
} // namespace

std::vector<TColumnDef<TOrmUserLogs>> TUserLogsMain::UserLogColumns() {
    using R = TOrmUserLogs;
    // Both helpers take a pointer to a string member, one making the column's text and the other
    // its comparison, so a plain text column names its field twice and needs no lambda of its own.
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    return {
        {"ID", 40, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"User Name", 100, true, text(&R::UserName), str(&R::UserName)},
        {"Name", 150, true, text(&R::Name), str(&R::Name)},
        {"Surname", 150, true, text(&R::Surname), str(&R::Surname)},
        {"Client Vers", 120, true, text(&R::ClientVer), str(&R::ClientVer)},
        {"Login Time", 150, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); }),
         ServerStampValue<R>(&R::CreatedOn)},
    };
}

// ---- creation and teardown ------------------------------------------------------

TUserLogsMain::TUserLogsMain(services::Session& session, QWidget* parent)
    : TMaintWindow(QStringLiteral("Login Logs"), parent), session_(session), limit_(storedLimit()) {
    // limit_ is already set by the initialiser list, which matters because the Reload() at the end
    // of this constructor passes it to the service.
    setObjectName(QStringLiteral("UserLogsMain"));
    using W = TUserLogsMain;
    act_Delete =
        MakeAction(this, "act_Delete", QStringLiteral("&Delete"), ImageIndex::Delete, &W::act_DeleteExecute);
    act_Close =
        MakeAction(this, "act_Close", QStringLiteral("E&xit"), ImageIndex::Cancel, &W::act_CloseExecute);
    act_SetListLimit =
        MakeAction(this, "act_SetListLimit", QStringLiteral("Set List Limit"), &W::act_SetListLimitExecute);
    // Deleting is for administrators: hidden from everybody else from the
    // start (tool button and menu items with it), and refused when run.
    act_Delete->setVisible(isAdministrator());

    mnu_File = AddMenu(QStringLiteral("File"), "mnu_File", {act_Close});
    mnu_Users = AddMenu(QStringLiteral("Users"), "mnu_Users", {act_Delete, nullptr, act_SetListLimit});
    // Login entries are written by logins only: Add and Edit have no action
    // and stand disabled.
    auto inertButton = [this](const char* name, const QString& caption, int image) {
        // The buttons are built by hand because there is no action behind them to supply caption,
        // icon and state.
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        // remove() changes the string it is called on, so it works on a copy: the caption keeps
        // "&Add" while the tip reads "Add".
        b->setToolTip(QString(caption).remove(u'&'));
        b->setIcon(Resources().il_MultiSize.icon(image));
        b->setIconSize(QSize(ToolImageSize, ToolImageSize));
        b->setAutoRaise(true);
        b->setFixedSize(ToolButtonSize, ToolButtonSize);
        b->setEnabled(false);
        ToolBar1->addWidget(b);
        return b;
    };
    // Added before the delete button, so the bar reads Add, Edit, Delete.
    tb_Add = inertButton("tb_Add", QStringLiteral("&Add"), ImageIndex::Add);
    tb_Edit = inertButton("tb_Edit", QStringLiteral("&Edit"), ImageIndex::Edit);
    AddToolButtons({act_Delete});
    // Looked up by object name, so this has to follow AddToolButtons(), which creates the button;
    // findChild() gives null when nothing has that name.
    tb_Delete = ToolBar1->findChild<QToolButton*>(QStringLiteral("tb_Delete"));
    pum_UserLogs = new QMenu(this);
    pum_UserLogs->setObjectName(QStringLiteral("pum_UserLogs"));
    pum_UserLogs->addActions({act_Delete, act_SetListLimit});

    // Several entries can be selected, and deleted, at once.
    TListOptions options{.objectName = QStringLiteral("vstUserLogs"),
                         .layoutName = QString::fromLatin1(LayoutName),
                         .multiSelect = true};
    // The callback captures this and reads limit_ at the time of the call, not a copy from
    // construction, which is how a new limit reaches the next load.
    view_ = new TSingleListView<TOrmUserLogs>(
        this, std::move(options), UserLogColumns(), {.panelWidths = {150, 300}},
        [this](TOrmUserLogsObjArray& a) { return Need(session_.UserLogsService).ListUserLogs(limit_, a); },
        QStringLiteral("Error retrieving Users"));
    view_->setObjectName(QStringLiteral("UserLogsView"));
    vstUserLogs = view_->Tree();
    // Delete with a selected row shown, for administrators; the tool bar and
    // the menu bar show the same action.
    view_->SetPopup(view_->Pane(), {.menu = pum_UserLogs,
                                    .prepare =
                                        [this] {
                                            // One selected row that is shown is enough; with an
                                            // empty selection the shared action is disabled
                                            // wherever it appears.
                                            act_Delete->setEnabled(!view_->SelectedShown().empty());
                                            // Worked out again each time, because the session's
                                            // current user is looked up on every check and not
                                            // remembered by the window.
                                            act_Delete->setVisible(isAdministrator());
                                        },
                                    .sharedActions = true});
    // Has to be in place before the first Reload() below, or the opening load would leave the
    // panels unfilled.
    view_->onShown = [this] { showCounts(); };
    SetView(view_);
    vstUserLogs->setFocus();

    Guarded([this] { Reload(); });
}

int TUserLogsMain::OpenWindow(QWidget* parent, services::Session& session) {
    TUserLogsMain window(session, parent);
    return window.ExecMaximised();
}

void TUserLogsMain::Reload() { view_->Reload(); }

void TUserLogsMain::showCounts() {
    // The two panels are read together: "Limit 50" beside "Login records = 12" means the limit cut
    // nothing off, while equal numbers mean that older entries may exist.
    view_->SetPanel(0, QStringLiteral("Limit %1").arg(limit_));
    view_->SetPanel(1, QStringLiteral("Login records = %1").arg(vstUserLogs->NodeCount()));
}

bool TUserLogsMain::isAdministrator() const {
    // A session without a current user counts as no administrator, and testing for one first keeps
    // Role from being read through null. The role must match exactly, capitals included.
    return session_.CurrentUser && session_.CurrentUser->Role == "Administrator";
}

// ---- menus and actions ------------------------------------------------------------

void TUserLogsMain::vstUserLogsGetPopupMenu(const QPoint& globalPos) {
    view_->ShowPopup(view_->Pane(), globalPos);
}

void TUserLogsMain::act_DeleteExecute() {
    if (!isAdministrator()) {
        ShowMessage(QStringLiteral("Only administrators can delete login entries"), this);
        return;
    }
    // The IDs are copied out before the question is asked, so the number the user confirms is the
    // number sent, and no pointer into the view's records is needed later.
    TIDDynArray ids;
    for (const TOrmUserLogs* entry : view_->SelectedShown())
        ids.push_back(entry->ID);
    if (ids.empty()) {
        SayNoRecordSelected(this);
        return;
    }
    if (!AskYesNo(QStringLiteral("Delete Login Entries"),
                  ids.size() == 1 ? QStringLiteral("Delete 1 login entry?")
                                  : QStringLiteral("Delete %1 login entries?").arg(ids.size()),
                  this))
        return;
    // The list is reloaded only when the call succeeds; after a failure the rows and the selection
    // are left alone.
    if (CallService([&] { return Need(session_.UserLogsService).DeleteUserLogs(ids); },
                    QStringLiteral("Error Deleting Login Entries"), this))
        Reload();
}

void TUserLogsMain::act_CloseExecute() { close(); }

void TUserLogsMain::act_SetListLimitExecute() {
    const std::optional<int> limit =
        AskInteger(QStringLiteral("Set List Limit"),
                   QStringLiteral("Login entries to list (1 to %1):").arg(TConfig::MaxUserLogsLimit), limit_,
                   1, TConfig::MaxUserLogsLimit, this);
    // Cancelling gives no value, and neither the window nor the settings change.
    if (!limit) return;
    limit_ = *limit;
    // Kept at once, so that a later failure cannot lose the choice.
    if (TConfig* config = Config()) {
        // Without a configuration object the new limit still applies to this window, but nothing
        // is stored for the next one.
        config->UserLogsLimit = limit_;
        config->Save();
    }
    // Comes after limit_ is set, because the view's callback reads that field during the load.
    Reload();
}

} // namespace vantorly
