/*
 * Connects a list control to its view. The constructor routes the control's signals to the view's
 * hooks, each run inside Guarded, and header clicks go to the column chooser or to the derived
 * class's sortByHeader. Snapshot reads the control row by row and lets the derived class add each
 * typed cell, and the copy key ends in CopyListRows for this pane. The control belongs to its
 * parent widget but holds pointers back to the pane, so the pane has to be destroyed while the
 * control still exists.
 */
#include "uListPane.h"

#include "uApplication.h"
#include "uColChooser.h"
#include "uConfig.h"
#include "uListExport.h"
#include "uResources.h"

#include <QKeyEvent>
#include <QObject>

#include <algorithm>

namespace vantorly {

namespace {
// Takes the copy key before the item view does: its own copy would put only
// the current cell's text on the clipboard.
class TCopyKey : public QObject {
public:
    TCopyKey(TVirtualList* tree, const TListPaneBase* pane) : QObject(tree), pane_(pane) {
        setObjectName(QStringLiteral("key_Copy"));
        tree->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::Copy)) return false;
        // Accepting the ShortcutOverride makes Qt send the key on as a KeyPress instead of firing
        // a shortcut bound to it; the copy runs only on that KeyPress, so one press does not copy
        // twice.
        event->accept();
        if (event->type() == QEvent::KeyPress) Guarded([this] { CopyListRows(*pane_); });
        return true;
    }

private:
    const TListPaneBase* pane_;
};
} // namespace

void SayNoRecordSelected(QWidget* parent) {
    ShowMessage(QStringLiteral("Please select a record first"), parent);
}

TListPaneBase::TListPaneBase(QWidget* parent, TListOptions options)
    : tree_(new TVirtualList(parent)), options_(std::move(options)) {
    // Only options_ is read from here on, as the parameter has been moved from.
    tree_->setObjectName(options_.objectName);
    if (options_.multiSelect) tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->SetGridLines(options_.gridLines);
    if (options_.sortable && options_.sortPictures)
        tree_->headerImages = [](int index) { return Resources().il_SortIcons.icon(index); };
    // The tree is a child widget of the view and the pane a member of it:
    // the tree is the connections' context, and the destructor below clears
    // every hook before the pane goes.
    QObject::connect(tree_, &TVirtualList::HeaderClick, tree_,
                     [this](int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
                         Guarded([&] { HeaderClick(column, button, modifiers); });
                     });
    QObject::connect(tree_, &TVirtualList::Change, tree_, [this](int node) {
        // The hook is tested when the signal fires, so a view can set or replace it after
        // construction.
        if (onChange) Guarded([&] { onChange(node); });
    });
    QObject::connect(tree_, &TVirtualList::GetPopupMenu, tree_, [this](const QPoint& pos) {
        if (onPopup) Guarded([&] { onPopup(pos); });
    });
    QObject::connect(tree_, &TVirtualList::NodeDblClick, tree_, [this](int node) {
        if (onDoubleClick) Guarded([&] { onDoubleClick(node); });
    });
    // Stored as void*, so a reader must take a void* out and cast it to TListPaneBase*, not to a
    // derived pane.
    tree_->setProperty(PaneProperty, QVariant::fromValue<void*>(this));
    copy_ = new TCopyKey(tree_, this);
}

TListPaneBase::~TListPaneBase() {
    QObject::disconnect(tree_, nullptr, tree_, nullptr);
    // Deleted here rather than left to the tree, its QObject parent, because it keeps a pointer to
    // this pane.
    delete copy_.data();
    tree_->setProperty(PaneProperty, QVariant());
    tree_->onGetText = nullptr;
    tree_->onRowColour = nullptr;
    tree_->headerImages = nullptr;
}

void TListPaneBase::LoadLayout() {
    const TConfig* config = Config();
    if (!config || options_.layoutName.isEmpty()) return;
    // A layout file that cannot be read is reported; the list keeps its
    // designed columns and the view is still created.
    Guarded([&] { config->LoadLayout(*tree_, options_.layoutName); });
}

void TListPaneBase::SaveLayout() {
    const TConfig* config = Config();
    if (!config || options_.layoutName.isEmpty()) return;
    // The flag is read through its pointer only now, so setting it at any time before teardown
    // counts, and the bool must still exist then.
    if (options_.deleteLayoutAtEnd && *options_.deleteLayoutAtEnd) {
        config->DeleteLayout(options_.layoutName);
        return;
    }
    Guarded([&] { config->SaveLayout(*tree_, options_.layoutName); });
}

void TListPaneBase::HeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (column < 0) return;
    if (button == Qt::RightButton) {
        if (options_.columnChooser) TColChooser::Execute(tree_, column);
        return;
    }
    if (button == Qt::LeftButton && options_.sortable) sortByHeader(column, button, modifiers);
}

// Walks every node on each call. With rows 1, 2 and 4 selected and row 2 filtered out, the answer
// is 2.
int TListPaneBase::ShownSelectedCount() const {
    int n = 0;
    for (int i = 0; i < tree_->NodeCount(); ++i)
        n += !tree_->NodeAt(i).filtered && tree_->NodeAt(i).selected;
    return n;
}

reports::TExportTable TListPaneBase::Snapshot(const std::string& name, bool selectedOnly) const {
    std::vector<int> shown; // column indexes by display position
    for (int c = 0; c < tree_->ColumnCount(); ++c)
        if (tree_->IsColumnVisible(c)) shown.push_back(c);
    // Orders column indexes by where the user sees them: columns 0, 1 and 3 at positions 2, 0 and
    // 1 become 1, 3, 0.
    std::stable_sort(shown.begin(), shown.end(),
                     [this](int a, int b) { return tree_->ColumnPosition(a) < tree_->ColumnPosition(b); });
    std::vector<reports::TExportColumn> columns;
    columns.reserve(shown.size());
    for (int c : shown)
        columns.push_back({tree_->ColumnText(c).toStdString(), tree_->ColumnWidth(c), exportKind(c)});
    reports::TExportTable table(name, std::move(columns));
    // The nodes stand in the shown order; the filtered ones are hidden.
    table.Reserve(std::size_t(selectedOnly ? ShownSelectedCount() : tree_->VisibleCount()));
    for (int i = 0; i < tree_->NodeCount(); ++i) {
        const TVirtualList::Node& node = tree_->NodeAt(i);
        // A row without a record is left out, since TListPane's addExportCell dereferences the
        // record.
        if (node.filtered || !node.record || (selectedOnly && !node.selected)) continue;
        // Cells must follow the same order as the columns above, or values would land under the
        // wrong captions.
        for (int c : shown)
            addExportCell(table, node.record, c);
        table.EndRow();
    }
    return table;
}

void TListPaneBase::SelectFirstShown() {
    tree_->ClearSelectionNodes();
    for (int i = 0; i < tree_->NodeCount(); ++i)
        if (!tree_->NodeAt(i).filtered) {
            // Node indexes count filtered rows too: with nodes 0 and 1 hidden, node 2 gets the
            // focus and the selection.
            tree_->SetFocusedNode(i);
            tree_->SelectNode(i);
            return;
        }
}

} // namespace vantorly
