#pragma once
// One list of a view: the list control with its column table and record
// array, its layout file, header clicks (sorting and the column chooser),
// the popup hook, selection changes and double clicks. A view owns one pane
// per list and adds only its column table and its rules.
#include "uMessages.h"
#include "uRecordList.h"
#include "uVirtualList.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QPoint;
class QWidget;

namespace vantorly {

struct TListOptions {
    QString objectName;
    // The layout file's name in the settings folder; empty: none.
    QString layoutName;
    // Left clicks on the header sort the rows (a right click always opens
    // the column chooser).
    bool sortable = true;
    // The sort pictures on the key columns.
    bool sortPictures = true;
    // A reset flag: when it is set at teardown the layout file is deleted
    // instead of saved, so the next run starts with the designed columns.
    const bool* deleteLayoutAtEnd = nullptr;
    // Several rows can be selected at once (Ctrl and Shift clicks); the
    // selected record is then that of the first selected row in list order.
    bool multiSelect = false;
    // A right click on the header opens the column chooser.
    bool columnChooser = true;
    // The grey lines between cells.
    bool gridLines = true;
};

// What an action on the selected record says when no row is selected:
// "Please select a record first".
void SayNoRecordSelected(QWidget* parent);

class TListPaneBase {
public:
    // The list control's property that points back at its pane.
    static constexpr const char* PaneProperty = "vantorlyListPane";

    TListPaneBase(QWidget* parent, TListOptions options);
    virtual ~TListPaneBase();
    TListPaneBase(const TListPaneBase&) = delete;
    TListPaneBase& operator=(const TListPaneBase&) = delete;

    TVirtualList* Tree() const { return tree_; }
    const TListOptions& Options() const { return options_; }

    // Layout file: loaded once the designed columns are set; saved (or
    // deleted, see deleteLayoutAtEnd) at teardown. Without a settings object
    // both do nothing; a file that cannot be read or written is reported and
    // the view goes on.
    void LoadLayout();
    void SaveLayout();

    // Hooks of the view, each run with the error handler around it.
    std::function<void(int node)> onChange;
    std::function<void(const QPoint& globalPos)> onPopup;
    std::function<void(int node)> onDoubleClick;

    // Empties the rows, then releases the records they pointed at.
    virtual void Empty() = 0;
    // Filters with an already upper-cased text.
    virtual void ApplyFilter(const std::string& upperText) = 0;
    // The header rules every list shares; left clicks sort when sortable,
    // right clicks open the column chooser when the list has one.
    void HeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    int SelectedCount() const { return tree_->SelectedCount(); }
    // The selected rows among those shown (a filter may hide selected rows).
    int ShownSelectedCount() const;

    // What the list shows, for an export or a copy: its visible columns in
    // their shown order with their captions and widths, and the rows that
    // pass the filter in their shown order (only the selected ones with
    // selectedOnly); each cell with the text the list shows for it (line
    // breaks kept) and its typed value. `name` names the table (a
    // workbook's sheet).
    reports::TExportTable Snapshot(const std::string& name, bool selectedOnly) const;
    // Clears the selection and selects the first row shown, if any: a list
    // that shows no row keeps no selection, so an action never works on a
    // hidden row.
    void SelectFirstShown();

protected:
    virtual void sortByHeader(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) = 0;
    virtual reports::TCellKind exportKind(int column) const = 0;
    virtual void addExportCell(reports::TExportTable& table, const void* record, int column) const = 0;

private:
    TVirtualList* tree_;
    TListOptions options_;
    // Ctrl+C: the selected rows to the clipboard (the item view's own copy
    // takes only the current cell's text).
    QPointer<QObject> copy_;
};

template <class R> class TListPane : public TListPaneBase {
public:
    using Records = std::vector<R>;

    TListPane(QWidget* parent, TListOptions options, std::vector<TColumnDef<R>> columns)
        : TListPaneBase(parent, std::move(options)), list_(Tree(), std::move(columns)) {}
    ~TListPane() override { Tree()->Clear(); } // the rows go before the records

    TRecordList<R>& List() { return list_; }
    const TRecordList<R>& List() const { return list_; }
    Records& RecordArray() { return records_; }
    const Records& RecordArray() const { return records_; }

    void SetRowColour(std::function<std::optional<QColor>(const R&)> colour) {
        if (!colour) {
            Tree()->onRowColour = nullptr;
            return;
        }
        Tree()->onRowColour = [colour = std::move(colour)](void* r) { return colour(*static_cast<R*>(r)); };
    }

    void Empty() override {
        list_.Clear();
        // The memory goes back too: the next answer must not arrive while
        // the old records of a large list are still held.
        Records().swap(records_);
    }

    // One list call into the emptied array: `call` fills it and answers
    // whether the server did. On False, or when the call throws, the array
    // is left empty; on False the message is shown. Returns the answer.
    template <class Call> bool Fetch(Call&& call, const QString& failMessage, QWidget* parent) {
        bool ok = false;
        try {
            ok = call(records_);
        } catch (...) {
            Records().swap(records_);
            throw;
        }
        if (!ok) {
            Records().swap(records_);
            ShowMessage(failMessage, parent);
        }
        return ok;
    }

    // One row per record, in array order.
    void Fill() { list_.Fill(records_); }
    void ApplyFilter(const std::string& upperText) override { list_.ApplyFilter(upperText); }

    R* Record(int node) const { return list_.Record(node); }
    R* SelectedRecord() const { return list_.SelectedRecord(); }
    TID SelectedID() const { return list_.SelectedID(); }
    // The selected record for an action on it, or null after saying that
    // there is none.
    R* SelectedOrSay(QWidget* parent) const {
        R* r = SelectedRecord();
        if (!r) SayNoRecordSelected(parent);
        return r;
    }

    // A double click on a row edits that row: `edit` gets its record
    // straight away, whatever the view's edit action stands at (a popup
    // leaves it disabled with no row or several rows selected, and a
    // disabled action ignores a trigger) and whichever rows are selected.
    void EditOnDoubleClick(std::function<void(R&)> edit) {
        onDoubleClick = [this, edit = std::move(edit)](int node) {
            if (R* r = Record(node)) edit(*r);
        };
    }

protected:
    void sortByHeader(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) override {
        list_.HeaderClick(column, button, modifiers, {});
    }
    reports::TCellKind exportKind(int column) const override { return list_.ExportKind(column); }
    void addExportCell(reports::TExportTable& table, const void* record, int column) const override {
        list_.AddExportCell(table, *static_cast<const R*>(record), column);
    }

private:
    Records records_;
    TRecordList<R> list_;
};

// A list that shows the rows of one owner at a time (a job's items and
// documents, a stock item's or a site's documents). Its records are fetched
// once for all owners; choosing another owner only filters the rows.
template <class R> class TOwnerList : public TListPane<R> {
public:
    TOwnerList(QWidget* parent, TListOptions options, std::vector<TColumnDef<R>> columns,
               std::int64_t R::*owner)
        : TListPane<R>(parent, std::move(options), std::move(columns)), owner_(owner) {}

    // Shows exactly the rows of this owner (none for owner 0) and selects the
    // first of them. A row without a record keeps its state. Returns the
    // number of rows shown.
    int ShowOwner(TID ownerID) {
        TVirtualList* tree = this->Tree();
        tree->BeginUpdate();
        for (int i = 0; i < tree->NodeCount(); ++i) {
            const R* r = this->Record(i);
            if (ownerID == 0)
                tree->SetFiltered(i, true);
            else if (r)
                tree->SetFiltered(i, r->*owner_ != ownerID);
        }
        tree->EndUpdate();
        this->SelectFirstShown();
        return tree->VisibleCount();
    }

    // Visits the records of the rows shown, in row order.
    template <class F> void ForEachShown(F&& f) const {
        const TVirtualList* tree = this->Tree();
        for (int i = 0; i < tree->NodeCount(); ++i)
            if (!tree->NodeAt(i).filtered)
                if (const R* r = this->Record(i)) f(*r);
    }

    // This list filters by owner; the view's filter text is not for it.
    void ApplyFilter(const std::string&) override {}

private:
    std::int64_t R::*owner_;
};

} // namespace vantorly
