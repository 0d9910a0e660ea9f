#pragma once
// The bins and suppliers windows are one design: a maintenance window over a
// list of simple named records (ID, name, notes, the audit names and stamps,
// the active flag) that the stock refers to by name. The user adds, edits
// and deletes records with the record's dialog and switches between active
// records only and all records. TNameListTraits holds every difference of the
// two windows; TNameList is the list part (a single-list view), TNameListMain
// the window.
#include "uMaintWindow.h"
#include "uViewBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Display.h"
#include "Records.h"
#include "Session.h"
#include "uListPane.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uSingleListView.h"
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
    std::vector<TColumnDef<R>> columns{{"ID", 40, true, [](const R& r) { return std::to_string(r.ID); },
                                        CompareNumbersOn<R>(&R::ID), IdValue<R>(&R::ID)}};
    for (auto& c : own)
        columns.push_back(std::move(c));
    const std::vector<TColumnDef<R>> tail{
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); }),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.EditedOnText(); }), ServerStampValue<R>(&R::EditedOn)},
        {"Active", 0, true, [](const R& r) { return std::string(YesNoText(r.IsActive)); },
         CompareFlagsOn<R>(&R::IsActive)},
    };
    columns.insert(columns.end(), tail.begin(), tail.end());
    return columns;
}

// What does not depend on the record type: the actions, the active-only
// switch and the status text.
class TNameListView : public TViewBase {
    Q_OBJECT
public:
    ~TNameListView() override;

    bool ActiveOnly() const { return activeOnly_; }
    virtual TVirtualList* List() const = 0;
    QString StatusText() const { return PanelText(0); }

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

    bool activeOnly_ = true;
};

template <class R> class TNameList final : public TSingleListView<R, TNameListView> {
    using Base = TSingleListView<R, TNameListView>;

public:
    static constexpr int FilterWidth = 225;

    TNameList(TNameListTraits<R> traits, QWidget* parent, services::Session& session)
        : Base(
              parent, {traits.listName, traits.layoutName}, traits.columns,
              {.listMargin = 0, .filterWidth = FilterWidth},
              [this](std::vector<R>& a) { return traits_.list(session_, this->activeOnly_, a); },
              traits.listError, traits.popupName),
          traits_(std::move(traits)), session_(session) {
        this->setObjectName(traits_.listName + QStringLiteral("View"));
        TListPane<R>& pane = this->Pane();
        pane.SetRowColour(RowColour);
        pane.EditOnDoubleClick([this](R& r) { edit(r); });
        // The menu bar and the tool bar share the actions.
        this->SetPopup(pane, {.menu = this->pum_List,
                              .actions = {this->act_Add, this->act_Edit, this->act_Delete},
                              .sharedActions = true});
        this->ApplyRole(session);
        // All rows counted, the hidden ones too.
        this->onShown = [this] { this->SetPanel(0, traits_.statusText.arg(this->Tree()->NodeCount())); };
    }

    TVirtualList* List() const override { return this->Tree(); }
    TRecordList<R>& Records() { return this->Pane().List(); }

    // Active records green, the others red.
    static std::optional<QColor> RowColour(const R& record) {
        const QColor c = record.IsActive ? RowColourGreen : RowColourRed;
        if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
        return c;
    }

    void act_AddExecute() override {
        if (traits_.add(this, session_) == mrOk) this->Reload();
    }
    void act_EditExecute() override {
        if (R* r = this->Pane().SelectedOrSay(this)) edit(*r);
    }
    void act_DeleteExecute() override {
        if (const R* r = this->Pane().SelectedOrSay(this))
            if (traits_.erase(*r, this, session_) == mrOk) this->Reload();
    }

private:
    // The edit action on the selected record, and a double click on a row.
    void edit(R& r) {
        if (traits_.edit(r, this, session_) == mrOk) this->Reload();
    }

    TNameListTraits<R> traits_;
    services::Session& session_;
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
