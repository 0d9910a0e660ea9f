#pragma once
// The bins and suppliers windows are one design: a maintenance window over a
// list of simple named records (ID, name, notes, the audit names and stamps,
// the active flag) that the stock refers to by name. The user adds, edits
// and deletes records with the record's dialog and switches between active
// records only and all records. TNameListTraits holds every difference of the
// two windows; TNameList is the list part, TNameListMain the window.
#include "uMaintWindow.h"
#include "uViewBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Display.h"
#include "Records.h"
#include "Session.h"
#include "uListPane.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#endif

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace vantorly {

template <class R> struct TNameListTraits {
    QString caption;    // the window's caption and its second menu ("Bins")
    QString listName;   // the list control ("vstBin")
    QString layoutName; // its layout file ("vstBins")
    QString popupName;  // the list's popup menu ("pum_Bin")
    QString listError;  // "Error retrieving Bins"
    QString statusText; // "Bin Records = %1", all rows counted
    std::vector<TColumnDef<R>> columns;
    // The list call with the active-only flag.
    std::function<bool(services::Session&, bool activeOnly, std::vector<R>&)> list;
    // The record's dialog; each answers the modal result.
    std::function<int(QWidget*, services::Session&)> add;
    std::function<int(R&, QWidget*, services::Session&)> edit;
    std::function<int(const R&, QWidget*, services::Session&)> erase;
};

// The columns of a named record: "ID" first, then the record's own columns,
// then "Notes", the audit names and stamps and "Active".
template <class R> std::vector<TColumnDef<R>> NameListColumns(std::vector<TColumnDef<R>> own) {
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    std::vector<TColumnDef<R>> columns{
        {"ID", 40, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID)}};
    for (auto& c : own)
        columns.push_back(std::move(c));
    const std::vector<TColumnDef<R>> tail{
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); })},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.EditedOnText(); })},
        {"Active", 0, true, [](const R& r) { return std::string(YesNoText(r.IsActive)); },
         CompareFlagsOn<R>(&R::IsActive)},
    };
    columns.insert(columns.end(), tail.begin(), tail.end());
    return columns;
}

// What does not depend on the record type: the actions, the popup rule, the
// active-only switch and the status text.
class TNameListView : public TViewBase {
    Q_OBJECT
public:
    ~TNameListView() override;

    bool ActiveOnly() const { return activeOnly_; }
    TID RememberedID() const { return rememberedID_; }
    TVirtualList* List() const { return list_; }
    QString StatusText() const { return PanelText(0); }

    void RestoreSelection();
    void GetPopupMenu(const QPoint& globalPos);

    virtual void act_AddExecute() = 0;
    virtual void act_EditExecute() = 0;
    virtual void act_DeleteExecute() = 0;
    void act_ShowActiveOnlyExecute();
    void act_CloseExecute();

    QAction* act_Add = nullptr;
    QAction* act_Edit = nullptr;
    QAction* act_Delete = nullptr;
    QAction* act_ShowActiveOnly = nullptr;
    QAction* act_Close = nullptr;
    QMenu* pum_List = nullptr;

protected:
    TNameListView(QWidget* parent, const QString& popupName);

    // Lays the view out around `list`: filter strip, list, one status text.
    void BuildView(TVirtualList* list);
    void PrepareReload() override;
    void showCount(const QString& statusText);

    // The selected record's ID, 0 for none.
    virtual TID selectedID() const = 0;
    virtual void restoreSelection(TID& rememberedID) = 0;

    bool activeOnly_ = true;
    TID rememberedID_ = 0;

private:
    TVirtualList* list_ = nullptr;
};

template <class R> class TNameList final : public TNameListView {
public:
    TNameList(TNameListTraits<R> traits, QWidget* parent, services::Session& session)
        : TNameListView(parent, traits.popupName), traits_(std::move(traits)), session_(session),
          pane_(this, {traits_.listName, traits_.layoutName}, traits_.columns) {
        setObjectName(traits_.listName + QStringLiteral("View"));
        pane_.SetRowColour(RowColour);
        pane_.onPopup = [this](const QPoint& pos) { GetPopupMenu(pos); };
        pane_.EditOnDoubleClick([this](R& r) { edit(r); });
        BuildView(pane_.Tree());
        AddList(pane_, true);
    }

    TListPane<R>& Pane() { return pane_; }
    TRecordList<R>& Records() { return pane_.List(); }

    // Active records green, the others red.
    static std::optional<QColor> RowColour(const R& record) {
        const QColor c = record.IsActive ? RowColourGreen : RowColourRed;
        if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
        return c;
    }

    void act_AddExecute() override {
        if (traits_.add(this, session_) == mrOk) Reload();
    }
    void act_EditExecute() override {
        if (R* r = selectedOrSay()) edit(*r);
    }
    void act_DeleteExecute() override {
        if (const R* r = selectedOrSay())
            if (traits_.erase(*r, this, session_) == mrOk) Reload();
    }

protected:
    void FetchAll() override {
        pane_.Fetch([&](std::vector<R>& a) { return traits_.list(session_, activeOnly_, a); },
                    traits_.listError, this);
    }
    // Rows in server order; the filter is not applied again, so every row
    // shows while the filter box keeps its text until it is changed.
    void ShowFetched() override {
        pane_.Fill();
        RestoreSelection();
        showCount(traits_.statusText);
    }
    TID selectedID() const override { return pane_.SelectedID(); }
    void restoreSelection(TID& rememberedID) override {
        TID current = 0;
        pane_.List().RestoreSelection(rememberedID, current);
    }

private:
    // The edit action on the selected record, and a double click on a row.
    void edit(R& r) {
        if (traits_.edit(r, this, session_) == mrOk) Reload();
    }
    R* selectedOrSay() {
        R* r = pane_.SelectedRecord();
        if (!r) ShowMessage(QStringLiteral("Please select a record first"), this);
        return r;
    }

    TNameListTraits<R> traits_;
    services::Session& session_;
    TListPane<R> pane_;
};

// The window: menu bar ("File" with Exit; the records' menu with Add, Edit,
// Delete and Show Active Only), the tool bar with Add, Edit and Delete, and
// the list part below. Loaded when it is created.
class TNameListMain : public TMaintWindow {
    Q_OBJECT
public:
    TNameListView* View() const { return view_; }

    QMenu* mnu_File = nullptr;
    QMenu* mnu_Records = nullptr;

protected:
    explicit TNameListMain(QWidget* parent);
    // Puts the list part into the window under this caption (also the
    // caption of the records' menu), builds the menus and loads the list.
    void Build(TNameListView* view, const QString& caption);

private:
    TNameListView* view_ = nullptr;
};

} // namespace vantorly
