#pragma once
// The list control of every record list: a flat table whose rows each point at
// one record of the view's array and copy nothing. Cell text is asked of the
// view at paint time. The control owns its column set (texts, widths, display
// positions, visibility, header images), which its layout file replaces.
#include "uListLayout.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QTreeView>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorly {

// The contrast ratio of two colours as WCAG 2 defines it, from their
// relative luminance: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// The colour itself when it has at least this contrast ratio with every
// background; otherwise the same hue and saturation at the nearest
// lightness that has it (or, where none has, the one that comes closest).
QColor WithContrast(const QColor& colour, const std::vector<QColor>& backgrounds, double ratio);

class TVirtualListModel;
class TVirtualListHeader;

class TVirtualList : public QTreeView, public ILayoutTree {
    Q_OBJECT
public:
    struct Node {
        void* record = nullptr;
        // Upper-cased search text, built once when the list is filled.
        std::string searchText;
        bool filtered = false;
        bool selected = false;
    };

    static constexpr int DefaultColumnWidth = 50;
    static constexpr int HeaderHeight = 38;
    static inline const QColor GridLineColour{0xD6, 0xD6, 0xD6};
    static inline const QString EmptyListMessage = QStringLiteral("Node Records");

    // The grey lines between cells (on unless a list turns them off).
    void SetGridLines(bool on);
    bool GridLines() const { return gridLines_; }

    explicit TVirtualList(QWidget* parent = nullptr);
    ~TVirtualList() override;

    // ---- hooks the view installs --------------------------------------
    // Text of a cell (record never null).
    std::function<QString(void* record, int column)> onGetText;
    // Background of an unselected row with a record; nothing = not painted.
    std::function<std::optional<QColor>(void* record)> onRowColour;
    // Header picture by image index; unset = the header shows no pictures.
    std::function<QIcon(int imageIndex)> headerImages;

    // ---- column set ---------------------------------------------------
    // The designed columns (positions in index order). Their widths are
    // designed for an 8-point Tahoma at 96 dpi and are scaled by
    // DesignedWidthScale of the list's font, so that what they were made
    // to hold fits in other fonts; the widths of a layout file are taken as
    // they are.
    void SetColumns(std::vector<TListColumn> columns);
    // The average character width of an 8-point Tahoma at 96 dpi.
    static constexpr double DesignAverageCharWidth = 5.0;
    // The font's average character width against that, never below 1.
    static double DesignedWidthScale(const QFont& font);
    int ColumnCount() const { return int(columns_.size()); }
    QString ColumnText(int column) const;
    bool IsColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);
    int ColumnWidth(int column) const;
    int ColumnPosition(int column) const;
    int ColumnImageIndex(int column) const;
    void SetColumnImageIndex(int column, int imageIndex);
    TListLayout Layout() const;
    void ApplyLayout(const TListLayout& layout);

    // ---- rows ---------------------------------------------------------
    // Changes between BeginUpdate and the matching EndUpdate repaint once, at
    // the end. Calls outside a bracket make their own.
    void BeginUpdate();
    void EndUpdate();
    // Empties the list and gives its memory back; its records may be
    // released afterwards.
    void Clear();
    // Room for this many rows, so that a fill grows the rows only once.
    void ReserveNodes(int count);
    int AddNode(void* record, std::string searchText = {});
    int NodeCount() const { return int(nodes_.size()); }
    int VisibleCount() const;
    const Node& NodeAt(int node) const { return nodes_[std::size_t(node)]; }
    void* Record(int node) const {
        return node >= 0 && node < NodeCount() ? nodes_[std::size_t(node)].record : nullptr;
    }
    // Called for every row of a large list at each filter step: inline.
    void SetFiltered(int node, bool filtered) {
        if (node < 0 || node >= NodeCount() || nodes_[std::size_t(node)].filtered == filtered) return;
        nodes_[std::size_t(node)].filtered = filtered;
        markDirty();
    }
    // Puts the rows in this order: order[i] is the node that becomes row i
    // (a permutation of 0..NodeCount()-1; anything else is ignored).
    void ReorderNodes(const std::vector<int>& order);

    // ---- selection and focus (hidden rows may stay selected) -------------
    void ClearSelectionNodes();
    // Selects the row and reports the change as a user's selection would.
    void SelectNode(int node);
    void SetFocusedNode(int node);
    int FocusedNode() const;
    int FirstSelectedNode() const;
    int SelectedCount() const;
    // The record of the first selected row in list order, or null.
    void* SelectedRecord() const;
    // Model row of a node, or -1 when the node is hidden.
    int RowOfNode(int node) const;
    int NodeOfRow(int row) const;

    // Text of a cell as the list shows it: one line (the line breaks of a
    // multi-line field become blanks); empty for a row without a record.
    QString CellText(int row, int column) const;
    // Blank pixels between a cell's edges and its text, on either side.
    static constexpr int CellTextMargin = 3;
    // The least contrast ratio of the selected rows' colour against the
    // list's background and every row colour, so that a selected row stands
    // out among coloured ones; the selected text gets at least TextContrast.
    static constexpr double SelectionContrast = 3.0;
    static constexpr double TextContrast = 4.5;
    // The palette the rows are drawn with: the list's own, with selection
    // colours that have these contrasts.
    const QPalette& RowPalette() const;

    // ---- layout file (ILayoutTree) ----------------------------------------
    void clearSortGlyphs() override;
    QByteArray saveLayoutState() const override;
    bool restoreLayoutState(const QByteArray& state) override;

    void doItemsLayout() override;

signals:
    // A press on the header: column -1 when off every column.
    void HeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // The selection changed to this row (-1: to no row).
    void Change(int node);
    void NodeDblClick(int node);
    // A context menu was asked for over the rows area at this global point.
    void GetPopupMenu(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                 const QModelIndex& index) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    friend class TVirtualListModel;
    friend class TVirtualListSelection;
    void markDirty() {
        dirty_ = true;
        if (updateDepth_ == 0) flush();
    }
    void flush();
    void syncSelectionToView();
    // Runs a selection command of the view (apply); see the definition.
    void viewSelect(QItemSelectionModel::SelectionFlags command, const std::function<void()>& apply);
    void onViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onViewCurrentChanged(const QModelIndex& current);
    void buildRows(std::vector<int>& rows, std::vector<int>& rowOfNode) const;
    void clearSelectedFlags();
    void setSelected(int node);

    TVirtualListModel* model_ = nullptr;
    TVirtualListHeader* header_ = nullptr;
    std::vector<TListColumn> columns_;
    std::vector<Node> nodes_;
    std::vector<int> rows_;      // node of each visible row
    std::vector<int> rowOfNode_; // row of each node, -1 hidden
    // The selected nodes (each with its flag set), in no order, and the
    // focused node: selection work costs the selected rows, not all rows.
    std::vector<int> selection_;
    int focused_ = -1;
    // Old node -> new node of the reorders since the views last heard of the
    // rows; empty when none.
    std::vector<int> movedTo_;
    int updateDepth_ = 0;
    bool gridLines_ = true;
    bool dirty_ = false;
    bool syncing_ = false;
    // Whether Ctrl was held for the view's last selection command, and the
    // selection changes the view has reported.
    mutable bool ctrlCommand_ = false;
    int viewSelectionChanges_ = 0;
    // RowPalette, and what it was made from.
    mutable QPalette rowPalette_;
    mutable qint64 rowPaletteOf_ = -1;
    mutable std::vector<QRgb> rowPaletteColours_;
};

} // namespace vantorly
