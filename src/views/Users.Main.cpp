/*
 * Lists the user accounts, coloured by role and state, and opens the dialog that adds, edits or
 * deletes them. The menus, the tool bar and the double click lead to the same few handlers, which
 * reload the list when the dialog answers mrOk. The view's callback reads activeOnly_ on every
 * load, so the filter is changed by setting that field and reloading. OpenWindow() turns away
 * anybody but an administrator before a window is built, and the constructor locks the write
 * actions by the session as well.
 */
#include "Users.Main.h"

#include "User.AddEditDelete.h"
#include "uActions.h"
#include "uApplication.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace vantorly {

namespace {
// A free function on the session, since OpenWindow() needs the answer before there is a window.
// Without a current user the answer is no, and Role is not touched.
bool isAdministrator(const services::Session& session) {
    // Exact comparison, as for the Users menu item: "administrator" is not one.
    return session.CurrentUser && session.CurrentUser->Role == "Administrator";
}
} // namespace

std::vector<TColumnDef<TOrmUser>> TUsersMain::UserColumns() {
    using R = TOrmUser;
    // Each helper turns a pointer to a string member into what a column needs, the shown text or
    // the comparison. Columns that are not plain strings, such as the ID, the stamps and the
    // active flag, spell out their own.
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    // UserPass has no column: it is never shown.
    return {
        {"ID", 40, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"User Name", 80, true, text(&R::UserName), str(&R::UserName)},
        {"Name", 120, true, text(&R::Name), str(&R::Name)},
        {"Surname", 120, true, text(&R::Surname), str(&R::Surname)},
        {"Email", 150, true, text(&R::Email), str(&R::Email)},
        {"Role", 80, true, text(&R::Role), str(&R::Role)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); }),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.EditedOnText(); }), ServerStampValue<R>(&R::EditedOn)},
        {"Active", 0, true, [](const R& r) { return r.IsActiveText(); }, CompareFlagsOn<R>(&R::IsActive)},
    };
}

// Picks a row's colour in two steps, the role first and then the active flag, so the order of the
// tests decides which one wins.
std::optional<QColor> TUsersMain::vstUserBeforeCellPaint(const TOrmUser& user) {
    // A default QColor is invalid, and that marks "no colour" until one of the branches sets it.
    QColor c;
    if (user.Role == "Administrator")
        c = RowColourBlue;
    else if (user.Role == "User")
        c = RowColourGreen;
    else if (user.Role == "Reader")
        c = RowColourGrey;
    // Stands after the role tests so that it overrides them: an inactive Administrator is red, not
    // blue, and an inactive user with an unknown role is red too.
    if (!user.IsActive) c = RowColourRed;
    if (!c.isValid()) return std::nullopt; // another role, or colours not set (no main window)
    return c;
}

// ---- creation and teardown ------------------------------------------------------

TUsersMain::TUsersMain(services::Session& session, QWidget* parent)
    : TMaintWindow(QStringLiteral("Users"), parent), session_(session) {
    setObjectName(QStringLiteral("UsersMain"));
    using W = TUsersMain;
    act_Add = MakeAction(this, "act_Add", QStringLiteral("&Add"), ImageIndex::Add, &W::act_AddExecute);
    act_Edit = MakeAction(this, "act_Edit", QStringLiteral("&Edit"), ImageIndex::Edit, &W::act_EditExecute);
    act_Delete =
        MakeAction(this, "act_Delete", QStringLiteral("&Delete"), ImageIndex::Delete, &W::act_DeleteExecute);
    act_Close =
        MakeAction(this, "act_Close", QStringLiteral("E&xit"), ImageIndex::Cancel, &W::act_CloseExecute);
    act_ShowActiveOnly = MakeAction(this, "act_ShowActiveOnly", QStringLiteral("Show Active Only"),
                                    &W::act_ShowActiveOnlyExecute);
    act_ShowActiveOnly->setCheckable(true);
    // Starts the check mark from the field, so the two agree before the first click;
    // act_ShowActiveOnlyExecute() compares them to see whether anything changed.
    act_ShowActiveOnly->setChecked(activeOnly_);
    // These three change accounts, while closing and filtering do not and stay unmarked. The marks
    // must be set before LockWrites() runs below, as it is given only the window and the session.
    // A new action that writes belongs in this list.
    for (QAction* a : {act_Add, act_Edit, act_Delete})
        MarkWrite(a, TWriteRight::Users);

    mnu_File = AddMenu(QStringLiteral("File"), "mnu_File", {act_Close});
    mnu_Users = AddMenu(QStringLiteral("Users"), "mnu_Users",
                        {act_Add, act_Edit, act_Delete, nullptr, act_ShowActiveOnly});
    AddToolButtons({act_Add, act_Edit, act_Delete});
    // The buttons are found by object name, so these lookups have to follow AddToolButtons(); a
    // name that does not match leaves the pointer null.
    tb_Add = ToolBar1->findChild<QToolButton*>(QStringLiteral("tb_Add"));
    tb_Edit = ToolBar1->findChild<QToolButton*>(QStringLiteral("tb_Edit"));
    tb_Delete = ToolBar1->findChild<QToolButton*>(QStringLiteral("tb_Delete"));
    pum_Bin = new QMenu(this);
    pum_Bin->setObjectName(QStringLiteral("pum_Bin"));
    pum_Bin->addActions({act_Add, act_Edit, act_Delete});

    // The callback reads activeOnly_ when it is called, so a changed filter takes effect with the
    // next Reload() and the view need not be rebuilt.
    view_ = new TSingleListView<TOrmUser>(
        this, {QStringLiteral("vstUser"), QString::fromLatin1(LayoutName)}, UserColumns(), {},
        [this](TOrmUserObjArray& a) { return Need(session_.UserService).ListUsers(activeOnly_, a); },
        QStringLiteral("Error retrieving Users"));
    view_->setObjectName(QStringLiteral("UsersView"));
    vstUser = view_->Tree();
    // The colour function is static and sees only the record it is given, so it depends on no
    // state of the window.
    view_->Pane().SetRowColour(vstUserBeforeCellPaint);
    // The menu bar and the tool bar show the same actions.
    view_->SetPopup(view_->Pane(),
                    {.menu = pum_Bin, .actions = {act_Add, act_Edit, act_Delete}, .sharedActions = true});
    // Goes to editUser() like the Edit action, so both ways open the same dialog and reload under
    // the same condition.
    view_->Pane().EditOnDoubleClick([this](TOrmUser& user) { editUser(user); });
    // Set before the first load at the end of the constructor, so that the opening count is shown
    // too.
    view_->onShown = [this] { view_->SetPanel(0, StatusText()); };
    SetView(view_);
    vstUser->setFocus();
    // Shown to a user who is no Administrator (who does not get here from the
    // main window), but disabled, saying why.
    LockWrites(this, session_);

    // The window loads its users as it opens; a server that cannot be
    // reached is reported and the window opens empty.
    Guarded([this] { Reload(); });
}

int TUsersMain::OpenWindow(QWidget* parent, services::Session& session) {
    // Checked before the window exists, so a refused user causes no list of accounts to be
    // fetched. The caller gets mrCancel, as from a dialog that was cancelled.
    if (!isAdministrator(session)) {
        ShowMessage(QStringLiteral("Only administrators can manage users"), parent);
        return mrCancel;
    }
    TUsersMain window(session, parent);
    return window.ExecMaximised();
}

void TUsersMain::Reload() { view_->Reload(); }

QString TUsersMain::StatusText() const {
    // Counts the nodes of the list, so the figure follows the filter: with active users only,
    // inactive ones are not in it.
    return QStringLiteral("User Records = %1").arg(vstUser->NodeCount());
}

// ---- menus and actions ------------------------------------------------------------

void TUsersMain::vstUserGetPopupMenu(const QPoint& globalPos) { view_->ShowPopup(view_->Pane(), globalPos); }

void TUsersMain::act_AddExecute() {
    // A cancelled dialog changes nothing, so the list keeps its rows without another call to the
    // server.
    if (TUser_AddEditDelete::Add(this, session_) == mrOk) Reload();
}

void TUsersMain::act_EditExecute() {
    // With no row selected SelectedOrSay() tells the user and gives null, so no further message is
    // needed here.
    if (TOrmUser* user = view_->Pane().SelectedOrSay(this)) editUser(*user);
}

void TUsersMain::editUser(TOrmUser& user) {
    // user is a record held by the view, and Reload() fetches the records anew, so the reference
    // must not be used after that call.
    if (TUser_AddEditDelete::Edit(user, this, session_) == mrOk) Reload();
}

void TUsersMain::act_DeleteExecute() {
    // The record is passed as const, unlike for an edit. The row disappears through the reload and
    // not by being removed here, so it stays when the dialog ends with anything but mrOk.
    if (const TOrmUser* user = view_->Pane().SelectedOrSay(this))
        if (TUser_AddEditDelete::Delete(*user, this, session_) == mrOk) Reload();
}

void TUsersMain::act_CloseExecute() { close(); }

void TUsersMain::act_ShowActiveOnlyExecute() {
    // The action's own check mark has already turned over.
    const bool activeOnly = act_ShowActiveOnly->isChecked();
    // When the mark and the field already agree there is nothing to fetch.
    if (activeOnly == activeOnly_) return;
    // Set before Reload(), whose callback passes this field on: ticking the box makes it true and
    // the next call is ListUsers(true, ...). In the other order the list would show the previous
    // choice.
    activeOnly_ = activeOnly;
    Reload();
}

} // namespace vantorly
