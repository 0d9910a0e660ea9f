#include "uVirtualList.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vantorly {

// ---- model: the visible rows over the list's nodes ------------------------

class TVirtualListModel : public QAbstractTableModel {
public:
    explicit TVirtualListModel(TVirtualList* list) : QAbstractTableModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(list_->rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(list_->columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        void* record = list_->Record(list_->NodeOfRow(index.row()));
        if (!record || !list_->onGetText) return {};
        QString text = list_->onGetText(record, index.column());
        // A cell is one line: the line breaks of a multi-line field (an
        // address) show as blanks, so every row keeps the same height.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        }
        return text;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(list_->columns_.size())) return {};
        const TListColumn& c = list_->columns_[std::size_t(section)];
        switch (role) {
        case Qt::DisplayRole:
            return c.text;
        case Qt::DecorationRole:
            if (c.imageIndex >= 0 && list_->headerImages) return list_->headerImages(c.imageIndex);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endResetModel;
    void headerChanged(int first, int last) { emit headerDataChanged(Qt::Horizontal, first, last); }

private:
    TVirtualList* list_;
};

// ---- header: reports every button with the modifiers of the click ----------

class TVirtualListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TVirtualListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setSectionsMovable(true);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setStretchLastSection(false);
        setMinimumSectionSize(8);
        setDefaultSectionSize(TVirtualList::DefaultColumnWidth);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setContextMenuPolicy(Qt::PreventContextMenu);
        connect(this, &QHeaderView::sectionClicked, this,
                [this](int column) { emit click(column, Qt::LeftButton, releaseModifiers_); });
    }

    int fixedHeight = TVirtualList::HeaderHeight;
    bool resizable = true;

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(fixedHeight);
        return s;
    }

signals:
    void click(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            // Right and middle presses never start a drag or a resize here.
            emit click(logicalIndexAt(e->position().toPoint()), e->button(), e->modifiers());
            e->accept();
            return;
        }
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // sectionClicked is emitted from inside the base handler; it reads these.
        releaseModifiers_ = e->modifiers();
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    Qt::KeyboardModifiers releaseModifiers_;
};

// ---- delegate: row colour and grid lines -----------------------------------

namespace {
class TVirtualListDelegate : public QStyledItemDelegate {
public:
    explicit TVirtualListDelegate(TVirtualList* list) : QStyledItemDelegate(list), list_(list) {}

    // Rows of at least 18 pixels with a little air around the text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height() + 4, 18));
        return s;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Selected rows keep the selection colours; rows without a record get none.
        if (!(option.state & QStyle::State_Selected) && list_->onRowColour) {
            if (void* record = list_->Record(list_->NodeOfRow(index.row())))
                if (const auto colour = list_->onRowColour(record)) painter->fillRect(option.rect, *colour);
        }
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(TVirtualList::GridLineColour);
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

private:
    TVirtualList* list_;
};
} // namespace

// ---- the list --------------------------------------------------------------

TVirtualList::TVirtualList(QWidget* parent) : QTreeView(parent) {
    model_ = new TVirtualListModel(this);
    header_ = new TVirtualListHeader(this);
    setHeader(header_);
    setModel(model_);
    setItemDelegate(new TVirtualListDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The control never sorts by itself and shows no sort mark of its own;
    // turning that off also makes the sections unclickable, so back on.
    setSortingEnabled(false);
    header_->setSortIndicatorShown(false);
    header_->setSectionsClickable(true);
    setAlternatingRowColors(false);
    setTextElideMode(Qt::ElideRight);

    connect(header_, &TVirtualListHeader::click, this, &TVirtualList::HeaderClick);
    connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && column >= 0 && column < ColumnCount()) columns_[std::size_t(column)].width = size;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TVirtualList::onViewSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onViewCurrentChanged(current); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int node = NodeOfRow(index.row());
        if (node >= 0) emit NodeDblClick(node);
    });
}

TVirtualList::~TVirtualList() = default;

// ---- column set ------------------------------------------------------------

void TVirtualList::SetColumns(std::vector<TListColumn> columns) {
    TListLayout layout = Layout();
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].position = int(i);
    layout.columns = std::move(columns);
    ApplyLayout(layout);
}

QString TVirtualList::ColumnText(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[std::size_t(column)].text : QString();
}

bool TVirtualList::IsColumnVisible(int column) const {
    return column >= 0 && column < ColumnCount() && !header_->isSectionHidden(column);
}

void TVirtualList::SetColumnVisible(int column, bool visible) {
    if (column < 0 || column >= ColumnCount() || IsColumnVisible(column) == visible) return;
    TListColumn& c = columns_[std::size_t(column)];
    if (!visible) {
        c.width = header_->sectionSize(column);
        header_->setSectionHidden(column, true);
    } else {
        header_->setSectionHidden(column, false);
        header_->resizeSection(column, c.width);
    }
    c.visible = visible;
}

int TVirtualList::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    return IsColumnVisible(column) ? header_->sectionSize(column) : columns_[std::size_t(column)].width;
}

int TVirtualList::ColumnPosition(int column) const { return header_->visualIndex(column); }

int TVirtualList::ColumnImageIndex(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[std::size_t(column)].imageIndex : -1;
}

void TVirtualList::SetColumnImageIndex(int column, int imageIndex) {
    if (column < 0 || column >= ColumnCount()) return;
    if (columns_[std::size_t(column)].imageIndex == imageIndex) return;
    columns_[std::size_t(column)].imageIndex = imageIndex;
    model_->headerChanged(column, column);
}

TListLayout TVirtualList::Layout() const {
    TListLayout layout;
    layout.headerHeight = header_->fixedHeight;
    layout.columnsMovable = header_->sectionsMovable();
    layout.columnsResizable = header_->resizable;
    layout.columns.reserve(columns_.size());
    for (int i = 0; i < ColumnCount(); ++i) {
        TListColumn c = columns_[std::size_t(i)];
        c.width = ColumnWidth(i);
        c.position = ColumnPosition(i);
        c.visible = IsColumnVisible(i);
        layout.columns.push_back(c);
    }
    return layout;
}

void TVirtualList::ApplyLayout(const TListLayout& layout) {
    model_->beginResetModel();
    columns_ = layout.columns;
    rebuildRows();
    model_->endResetModel();

    header_->fixedHeight = layout.headerHeight;
    header_->resizable = layout.columnsResizable;
    header_->setSectionsMovable(layout.columnsMovable);
    header_->setSectionResizeMode(layout.columnsResizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        header_->setSectionHidden(i, false);
        header_->resizeSection(i, columns_[std::size_t(i)].width);
    }
    // Back to index order, then each position in turn.
    for (int i = 0; i < n; ++i)
        header_->moveSection(header_->visualIndex(i), i);
    std::vector<int> byPosition(std::size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const int p = columns_[std::size_t(i)].position;
        if (p >= 0 && p < n) byPosition[std::size_t(p)] = i;
    }
    for (int p = 0; p < n; ++p)
        if (byPosition[std::size_t(p)] >= 0)
            header_->moveSection(header_->visualIndex(byPosition[std::size_t(p)]), p);
    for (int i = 0; i < n; ++i)
        if (!columns_[std::size_t(i)].visible) header_->setSectionHidden(i, true);
    updateGeometries();
    syncSelectionToView();
}

// ---- rows ------------------------------------------------------------------

void TVirtualList::BeginUpdate() { ++updateDepth_; }

void TVirtualList::EndUpdate() {
    if (updateDepth_ > 0 && --updateDepth_ == 0 && dirty_) flush();
}

void TVirtualList::markDirty() {
    dirty_ = true;
    if (updateDepth_ == 0) flush();
}

void TVirtualList::flush() {
    dirty_ = false;
    model_->beginResetModel();
    rebuildRows();
    model_->endResetModel();
    syncSelectionToView();
    viewport()->update();
}

void TVirtualList::rebuildRows() {
    rows_.clear();
    rows_.reserve(nodes_.size());
    rowOfNode_.assign(nodes_.size(), -1);
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!nodes_[i].filtered) {
            rowOfNode_[i] = int(rows_.size());
            rows_.push_back(int(i));
        }
}

void TVirtualList::Clear() {
    // At once, also inside a bracket: the caller may release the records next.
    model_->beginResetModel();
    nodes_.clear();
    rows_.clear();
    rowOfNode_.clear();
    model_->endResetModel();
    viewport()->update();
}

int TVirtualList::AddNode(void* record, std::string searchText) {
    Node n;
    n.record = record;
    n.searchText = std::move(searchText);
    nodes_.push_back(std::move(n));
    markDirty();
    return int(nodes_.size()) - 1;
}

int TVirtualList::VisibleCount() const {
    if (!dirty_) return int(rows_.size());
    return int(std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return !n.filtered; }));
}

void* TVirtualList::Record(int node) const {
    return node >= 0 && node < NodeCount() ? nodes_[std::size_t(node)].record : nullptr;
}

void TVirtualList::SetFiltered(int node, bool filtered) {
    if (node < 0 || node >= NodeCount() || nodes_[std::size_t(node)].filtered == filtered) return;
    nodes_[std::size_t(node)].filtered = filtered;
    markDirty();
}

void TVirtualList::SetSearchText(int node, std::string searchText) {
    if (node >= 0 && node < NodeCount()) nodes_[std::size_t(node)].searchText = std::move(searchText);
}

void TVirtualList::SortNodes(const std::function<int(void*, void*)>& compare) {
    if (nodes_.size() < 2) return;
    std::stable_sort(nodes_.begin(), nodes_.end(), [&](const Node& a, const Node& b) {
        if (!a.record || !b.record) return false;
        return compare(a.record, b.record) < 0;
    });
    markDirty();
}

void TVirtualList::ReorderNodes(const std::vector<int>& order) {
    if (order.size() != nodes_.size()) return;
    std::vector<char> seen(nodes_.size(), 0);
    for (int n : order) {
        if (n < 0 || n >= NodeCount() || seen[std::size_t(n)]) return;
        seen[std::size_t(n)] = 1;
    }
    std::vector<Node> sorted;
    sorted.reserve(nodes_.size());
    for (int n : order)
        sorted.push_back(std::move(nodes_[std::size_t(n)]));
    nodes_ = std::move(sorted);
    markDirty();
}

// ---- selection -------------------------------------------------------------

void TVirtualList::ClearSelectionNodes() {
    for (Node& n : nodes_)
        n.selected = false;
    if (!dirty_) syncSelectionToView();
}

void TVirtualList::SelectNode(int node) {
    if (node < 0 || node >= NodeCount()) return;
    if (selectionMode() == QAbstractItemView::SingleSelection)
        for (Node& n : nodes_)
            n.selected = false;
    nodes_[std::size_t(node)].selected = true;
    if (!dirty_) syncSelectionToView();
    emit Change(node);
}

void TVirtualList::SetFocusedNode(int node) {
    for (Node& n : nodes_)
        n.focused = false;
    if (node >= 0 && node < NodeCount()) nodes_[std::size_t(node)].focused = true;
    if (!dirty_) {
        syncSelectionToView();
        const int row = RowOfNode(node);
        if (row >= 0 && ColumnCount() > 0) scrollTo(model_->index(row, 0));
    }
}

int TVirtualList::FocusedNode() const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].focused) return int(i);
    return -1;
}

int TVirtualList::FirstSelectedNode() const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].selected) return int(i);
    return -1;
}

int TVirtualList::SelectedCount() const {
    return int(std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.selected; }));
}

void* TVirtualList::SelectedRecord() const { return Record(FirstSelectedNode()); }

int TVirtualList::RowOfNode(int node) const {
    if (dirty_ || node < 0 || node >= int(rowOfNode_.size())) return -1;
    return rowOfNode_[std::size_t(node)];
}

int TVirtualList::NodeOfRow(int row) const {
    if (row < 0 || row >= int(rows_.size())) return -1;
    const int node = rows_[std::size_t(row)];
    return node < NodeCount() ? node : -1;
}

QRect TVirtualList::NodeRect(int node) const {
    const int row = RowOfNode(node);
    if (row < 0 || ColumnCount() == 0) return {};
    const QRect r = visualRect(model_->index(row, header_->logicalIndex(0)));
    return QRect(0, r.top(), viewport()->width(), r.height());
}

void TVirtualList::syncSelectionToView() {
    if (!selectionModel()) return;
    syncing_ = true;
    QItemSelection selection;
    const int lastColumn = ColumnCount() - 1;
    int focusedRow = -1;
    if (lastColumn >= 0) {
        int rangeStart = -1;
        const int rowCount = int(rows_.size());
        for (int row = 0; row <= rowCount; ++row) {
            const bool on = row < rowCount && nodes_[std::size_t(rows_[std::size_t(row)])].selected;
            if (row < rowCount && nodes_[std::size_t(rows_[std::size_t(row)])].focused) focusedRow = row;
            if (on && rangeStart < 0) rangeStart = row;
            if (!on && rangeStart >= 0) {
                selection.select(model_->index(rangeStart, 0), model_->index(row - 1, lastColumn));
                rangeStart = -1;
            }
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (focusedRow >= 0)
        selectionModel()->setCurrentIndex(model_->index(focusedRow, 0), QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void TVirtualList::onViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing_) return;
    for (const QItemSelectionRange& r : deselected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const int node = NodeOfRow(row); node >= 0) nodes_[std::size_t(node)].selected = false;
    int first = -1;
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const int node = NodeOfRow(row); node >= 0) {
                nodes_[std::size_t(node)].selected = true;
                if (first < 0 || node < first) first = node;
            }
    if (first >= 0 && selectionMode() == QAbstractItemView::SingleSelection)
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (int(i) != first) nodes_[i].selected = false;
    emit Change(first >= 0 ? first : FirstSelectedNode());
}

void TVirtualList::onViewCurrentChanged(const QModelIndex& current) {
    if (syncing_) return;
    for (Node& n : nodes_)
        n.focused = false;
    if (const int node = NodeOfRow(current.row()); node >= 0) nodes_[std::size_t(node)].focused = true;
}

QItemSelectionModel::SelectionFlags TVirtualList::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // A click beside the rows keeps the selection, and the last selected row
    // cannot be deselected: while the list has rows, one stays selected.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const auto command = QTreeView::selectionCommand(index, event);
    if ((command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) &&
        selectionModel()->isSelected(index) && selectionModel()->selectedRows().size() <= 1)
        return QItemSelectionModel::NoUpdate;
    return command;
}

// ---- painting and menus ----------------------------------------------------

void TVirtualList::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (nodes_.empty()) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, EmptyListMessage);
    }
}

void TVirtualList::contextMenuEvent(QContextMenuEvent* event) {
    // Only the rows area asks for the menu; the header never does.
    if (event->reason() == QContextMenuEvent::Mouse && event->pos().y() < 0) return;
    emit GetPopupMenu(event->globalPos());
    event->accept();
}

// ---- layout file -----------------------------------------------------------

void TVirtualList::clearSortGlyphs() {
    for (int i = 0; i < ColumnCount(); ++i)
        SetColumnImageIndex(i, -1);
}

QByteArray TVirtualList::saveLayoutState() const { return EncodeListLayout(Layout()); }

bool TVirtualList::restoreLayoutState(const QByteArray& state) {
    const auto layout = DecodeListLayout(state);
    if (!layout || layout->columns.empty()) return false;
    TListLayout l = *layout;
    for (TListColumn& c : l.columns)
        c.imageIndex = -1;
    ApplyLayout(l);
    return true;
}

} // namespace vantorly

#include "uVirtualList.moc"
