#include "uVirtualList.h"

#include "uProgramState.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vantorly {

// ---- model: the visible rows over the list's nodes ------------------------

class TVirtualListModel : public QAbstractTableModel {
public:
    explicit TVirtualListModel(TVirtualList* list) : QAbstractTableModel(list), list_(list) {}

    // The row count the views have been told of: while the rows change it
    // runs behind the list's own (see TVirtualList::flush).
    int rows = 0;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(list_->columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        if (!list_->Record(list_->NodeOfRow(index.row())) || !list_->onGetText) return {};
        return list_->CellText(index.row(), index.column());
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

    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::changePersistentIndexList;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;
    using QAbstractTableModel::persistentIndexList;
    void headerChanged(int first, int last) { emit headerDataChanged(Qt::Horizontal, first, last); }

private:
    TVirtualList* list_;
};

// ---- selection model: every command the view gives passes the list first ----

// Rows the filter hides have no row in the model, so the view cannot clear
// them itself: the list sees each command before it is carried out and
// clears them where the command replaces the selection.
class TVirtualListSelection : public QItemSelectionModel {
public:
    TVirtualListSelection(TVirtualListModel* model, TVirtualList* list)
        : QItemSelectionModel(model, list), list_(list) {}

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, SelectionFlags command) override {
        list_->viewSelect(command, [&] { QItemSelectionModel::select(selection, command); });
    }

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
    // Set while the tree lays out its rows (see TVirtualList::doItemsLayout).
    bool treeLayout = false;

    // The tree lays its header out again, and repaints all of it, with every
    // change of its rows; the sections are the columns, which such a change
    // leaves as they are. The header's own layouts (a new column set) run as
    // before.
    void doItemsLayout() override {
        if (treeLayout && count() == model()->columnCount()) return;
        QHeaderView::doItemsLayout();
    }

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

// ---- delegate: row colour, one line of text, grid lines ---------------------

namespace {
// Paints a cell itself instead of through the style's item view element,
// which lays the text out three times (size, elision, drawing): here each
// cell's text is shaped once, and only a text too wide for its cell is cut
// and gets an ellipsis.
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
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                   : QPalette::Inactive;
        // Selected rows keep the selection colours; rows without a record get none.
        if (selected)
            painter->fillRect(r, option.palette.brush(group, QPalette::Highlight));
        else if (list_->onRowColour)
            if (void* record = list_->Record(list_->NodeOfRow(index.row())))
                if (const auto colour = list_->onRowColour(record)) painter->fillRect(r, *colour);

        const QString text = list_->CellText(index.row(), index.column());
        if (!text.isEmpty()) {
            painter->setPen(
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            drawLine(painter, r.adjusted(TVirtualList::CellTextMargin, 0, -TVirtualList::CellTextMargin, 0),
                     text, cellFont(option.font));
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = r;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())
                ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
        }
        // Grid lines on the right and the bottom edge.
        if (list_->GridLines()) {
            painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), TVirtualList::GridLineColour);
            painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), TVirtualList::GridLineColour);
        }
    }

private:
    // The text left-aligned and centred vertically in rect, cut with an
    // ellipsis where it is wider.
    void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) const {
        if (rect.width() <= 0) return;
        QTextLayout layout(text, font);
        layout.setCacheEnabled(true); // shaped once for measuring and drawing
        QTextOption o(Qt::AlignLeft | Qt::AlignVCenter);
        o.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(o);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return;
        }
        line.setLineWidth(rect.width());
        layout.endLayout();
        const QPointF at(rect.left(), rect.top() + (rect.height() - line.height()) / 2);
        if (line.naturalTextWidth() <= rect.width()) {
            layout.draw(painter, at);
            return;
        }
        // The longest start that leaves room for the ellipsis, found by halving
        // over the laid out line (its positions cost little, unlike a search
        // by x, which analyses the whole text), drawn clipped after it.
        const TEllipsis& e = ellipsis(font);
        const qreal room = rect.width() - e.width;
        int fits = 0, over = int(text.size());
        while (over - fits > 1) {
            const int mid = (fits + over) / 2;
            (line.cursorToX(mid) <= room ? fits : over) = mid;
        }
        if (fits > 0 && text[fits].isLowSurrogate()) --fits;
        const qreal end = fits > 0 ? line.cursorToX(fits) : 0;
        if (end > 0) {
            painter->save();
            painter->setClipRect(QRectF(at.x(), rect.top(), end, rect.height()), Qt::IntersectClip);
            layout.draw(painter, at);
            painter->restore();
        }
        e.layout->draw(painter, QPointF(at.x() + end, at.y() + line.ascent() - e.ascent));
    }

    // The list's font, laid out without the cosmetic rules of a script that
    // does not need them (kerning and ligatures of Latin text): glyphs by
    // their advances, as the grids of the desktop draw them, at a fraction
    // of the cost. Scripts that need shaping are still shaped.
    const QFont& cellFont(const QFont& font) const {
        if (!cellFontOf_ || !(*cellFontOf_ == font)) {
            cellFontOf_ = font;
            cellFont_ = font;
            cellFont_.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
        }
        return cellFont_;
    }

    struct TEllipsis {
        QFont font;
        std::unique_ptr<QTextLayout> layout; // laid out once per font
        qreal width = 0;
        qreal ascent = 0;
    };
    const TEllipsis& ellipsis(const QFont& font) const {
        if (!ellipsis_.layout || !(ellipsis_.font == font)) {
            const QString dots =
                QFontMetricsF(font).inFont(QChar(0x2026)) ? QString(QChar(0x2026)) : QStringLiteral("...");
            ellipsis_.font = font;
            ellipsis_.layout = std::make_unique<QTextLayout>(dots, font);
            ellipsis_.layout->setCacheEnabled(true);
            ellipsis_.layout->beginLayout();
            QTextLine line = ellipsis_.layout->createLine();
            line.setLineWidth(1e6);
            ellipsis_.layout->endLayout();
            ellipsis_.width = line.naturalTextWidth();
            ellipsis_.ascent = line.ascent();
        }
        return ellipsis_;
    }

    TVirtualList* list_;
    mutable std::optional<QFont> cellFontOf_;
    mutable QFont cellFont_;
    mutable TEllipsis ellipsis_;
};
} // namespace

// ---- the list --------------------------------------------------------------

TVirtualList::TVirtualList(QWidget* parent) : QTreeView(parent) {
    model_ = new TVirtualListModel(this);
    header_ = new TVirtualListHeader(this);
    setHeader(header_);
    setModel(model_);
    QItemSelectionModel* plain = selectionModel();
    setSelectionModel(new TVirtualListSelection(model_, this));
    delete plain;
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
    // The tree view shares its selection with the header, so that the header
    // can highlight the sections of a selection; this header highlights none,
    // and with whole rows selected every selection change would repaint all
    // of its sections. It gets a selection of its own that never changes.
    header_->setSelectionModel(new QItemSelectionModel(model_, header_));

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

void TVirtualList::doItemsLayout() {
    header_->treeLayout = true;
    QTreeView::doItemsLayout();
    header_->treeLayout = false;
}

// ---- column set ------------------------------------------------------------

double TVirtualList::DesignedWidthScale(const QFont& font) {
    return std::max(1.0, QFontMetricsF(font).averageCharWidth() / DesignAverageCharWidth);
}

void TVirtualList::SetColumns(std::vector<TListColumn> columns) {
    TListLayout layout = Layout();
    const double scale = DesignedWidthScale(font());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].position = int(i);
        columns[i].width = int(std::ceil(columns[i].width * scale));
    }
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
    buildRows(rows_, rowOfNode_);
    std::vector<int>().swap(movedTo_);
    model_->rows = int(rows_.size());
    dirty_ = false;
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

namespace {
// Rows of a list that held at least this much go back to the system when
// it is emptied (see Clear).
constexpr std::size_t ReleaseToSystemBytes = std::size_t(1) << 20;
} // namespace

void TVirtualList::BeginUpdate() { ++updateDepth_; }

void TVirtualList::EndUpdate() {
    if (updateDepth_ > 0 && --updateDepth_ == 0 && dirty_) flush();
}

void TVirtualList::flush() {
    // The views hear of the new rows as what they are: rows added or removed
    // at the end and the rest moved. A model reset instead would make the
    // header and the selection start over and repaint all of them.
    dirty_ = false;
    std::vector<int> rows, rowOfNode;
    buildRows(rows, rowOfNode);
    std::vector<int> movedTo;
    movedTo.swap(movedTo_);
    const int oldCount = model_->rows;
    const int newCount = int(rows.size());
    syncing_ = true;
    if (newCount > oldCount) {
        model_->beginInsertRows({}, oldCount, newCount - 1);
        model_->rows = newCount;
        model_->endInsertRows();
    }
    emit model_->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = model_->persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const int row = index.row();
        int node = row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : -1;
        if (node >= 0 && node < int(movedTo.size())) node = movedTo[std::size_t(node)];
        const int newRow = node >= 0 && node < int(rowOfNode.size()) ? rowOfNode[std::size_t(node)] : -1;
        to.push_back(newRow >= 0 ? model_->index(newRow, index.column()) : QModelIndex());
    }
    rows_.swap(rows);
    rowOfNode_.swap(rowOfNode);
    model_->changePersistentIndexList(from, to);
    emit model_->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (newCount < oldCount) {
        model_->beginRemoveRows({}, newCount, oldCount - 1);
        model_->rows = newCount;
        model_->endRemoveRows();
    }
    syncing_ = false;
    syncSelectionToView();
    viewport()->update();
}

void TVirtualList::buildRows(std::vector<int>& rows, std::vector<int>& rowOfNode) const {
    rows.clear();
    rowOfNode.assign(nodes_.size(), -1);
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!nodes_[i].filtered) {
            rowOfNode[i] = int(rows.size());
            rows.push_back(int(i));
        }
}

void TVirtualList::Clear() {
    // At once, also inside a bracket: the caller may release the records next.
    // The memory goes back too, so that the rows of a large list are not
    // held while the next answer arrives.
    std::size_t held =
        nodes_.capacity() * sizeof(Node) + (rows_.capacity() + rowOfNode_.capacity()) * sizeof(int);
    for (const Node& n : nodes_)
        held += n.searchText.capacity() + 1;
    model_->beginResetModel();
    std::vector<Node>().swap(nodes_);
    std::vector<int>().swap(rows_);
    std::vector<int>().swap(rowOfNode_);
    std::vector<int>().swap(selection_);
    std::vector<int>().swap(movedTo_);
    focused_ = -1;
    model_->rows = 0;
    model_->endResetModel();
    viewport()->update();
    // The allocator keeps what it got back for later requests, in the
    // process: the search texts, a block each, would stay resident beside
    // the next answer and its records, which do not fit into their holes.
    // A large list hands those pages back to the system.
#ifdef __GLIBC__
    if (held >= ReleaseToSystemBytes) malloc_trim(0);
#endif
}

void TVirtualList::ReserveNodes(int count) {
    if (count > 0) nodes_.reserve(std::size_t(count));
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

void TVirtualList::ReorderNodes(const std::vector<int>& order) {
    if (order.size() != nodes_.size()) return;
    std::vector<char> seen(nodes_.size(), 0);
    for (int n : order) {
        if (n < 0 || n >= NodeCount() || seen[std::size_t(n)]) return;
        seen[std::size_t(n)] = 1;
    }
    std::vector<Node> sorted;
    sorted.reserve(nodes_.size());
    std::vector<int> movedTo(nodes_.size());
    int focused = -1;
    selection_.clear();
    for (int n : order) {
        movedTo[std::size_t(n)] = int(sorted.size());
        if (n == focused_) focused = int(sorted.size());
        if (nodes_[std::size_t(n)].selected) selection_.push_back(int(sorted.size()));
        sorted.push_back(std::move(nodes_[std::size_t(n)]));
    }
    nodes_ = std::move(sorted);
    focused_ = focused;
    // Where the nodes the views last heard of are now (see flush).
    if (!movedTo_.empty())
        for (int& to : movedTo_)
            to = to >= 0 && to < int(movedTo.size()) ? movedTo[std::size_t(to)] : -1;
    else
        movedTo_ = std::move(movedTo);
    markDirty();
}

// ---- selection -------------------------------------------------------------

void TVirtualList::clearSelectedFlags() {
    for (int n : selection_)
        nodes_[std::size_t(n)].selected = false;
    selection_.clear();
}

void TVirtualList::setSelected(int node) {
    Node& n = nodes_[std::size_t(node)];
    if (n.selected) return;
    n.selected = true;
    selection_.push_back(node);
}

void TVirtualList::ClearSelectionNodes() {
    clearSelectedFlags();
    if (!dirty_) syncSelectionToView();
}

void TVirtualList::SetGridLines(bool on) {
    if (gridLines_ == on) return;
    gridLines_ = on;
    viewport()->update();
}

void TVirtualList::SelectNode(int node) {
    if (node < 0 || node >= NodeCount()) return;
    if (selectionMode() == QAbstractItemView::SingleSelection) clearSelectedFlags();
    setSelected(node);
    if (!dirty_) syncSelectionToView();
    emit Change(node);
}

void TVirtualList::SetFocusedNode(int node) {
    focused_ = node >= 0 && node < NodeCount() ? node : -1;
    if (!dirty_) {
        syncSelectionToView();
        const int row = RowOfNode(focused_);
        if (row >= 0 && ColumnCount() > 0) scrollTo(model_->index(row, 0));
    }
}

int TVirtualList::FocusedNode() const { return focused_; }

int TVirtualList::FirstSelectedNode() const {
    return selection_.empty() ? -1 : *std::min_element(selection_.begin(), selection_.end());
}

int TVirtualList::SelectedCount() const { return int(selection_.size()); }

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

QString TVirtualList::CellText(int row, int column) const {
    void* record = Record(NodeOfRow(row));
    if (!record || !onGetText) return {};
    QString text = onGetText(record, column);
    // A cell is one line: the line breaks of a multi-line field (an
    // address) show as blanks, so every row keeps the same height.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    return text;
}

void TVirtualList::syncSelectionToView() {
    if (!selectionModel()) return;
    syncing_ = true;
    QItemSelection selection;
    const int lastColumn = ColumnCount() - 1;
    if (lastColumn >= 0 && !selection_.empty()) {
        std::vector<int> rows;
        rows.reserve(selection_.size());
        for (int n : selection_)
            if (const int row = RowOfNode(n); row >= 0) rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
                ++j;
            selection.select(model_->index(rows[i], 0), model_->index(rows[j], lastColumn));
            i = j + 1;
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int focusedRow = RowOfNode(focused_);
    if (focusedRow >= 0 && lastColumn >= 0)
        selectionModel()->setCurrentIndex(model_->index(focusedRow, 0), QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void TVirtualList::viewSelect(QItemSelectionModel::SelectionFlags command,
                              const std::function<void()>& apply) {
    // A command that replaces the selection (a click, a right click on an
    // unselected row, Ctrl+A, a move with the keys) or selects a range
    // without Ctrl (Shift) leaves no hidden row selected; Ctrl (toggle, add
    // a range) keeps them. The view then carries out the command on the
    // rows it shows.
    using F = QItemSelectionModel;
    const bool replaces =
        (command & F::Clear) || ((command & F::Current) && (command & F::Select) && !ctrlCommand_);
    bool dropped = false;
    if (!syncing_ && !dirty_ && replaces) {
        const auto hidden = [this](int n) { return rowOfNode_[std::size_t(n)] < 0; };
        for (int n : selection_)
            if (hidden(n)) {
                nodes_[std::size_t(n)].selected = false;
                dropped = true;
            }
        if (dropped)
            selection_.erase(std::remove_if(selection_.begin(), selection_.end(), hidden), selection_.end());
    }
    const int heard = viewSelectionChanges_;
    apply();
    // The rows shown may be selected already, so that the view reports nothing.
    if (dropped && heard == viewSelectionChanges_) emit Change(FirstSelectedNode());
}

void TVirtualList::onViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing_) return;
    ++viewSelectionChanges_;
    for (const QItemSelectionRange& r : deselected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const int node = NodeOfRow(row); node >= 0 && nodes_[std::size_t(node)].selected) {
                nodes_[std::size_t(node)].selected = false;
                selection_.erase(std::find(selection_.begin(), selection_.end(), node));
            }
    int first = -1;
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const int node = NodeOfRow(row); node >= 0) {
                setSelected(node);
                if (first < 0 || node < first) first = node;
            }
    if (first >= 0 && selectionMode() == QAbstractItemView::SingleSelection) {
        clearSelectedFlags();
        setSelected(first);
    }
    emit Change(first >= 0 ? first : FirstSelectedNode());
}

void TVirtualList::onViewCurrentChanged(const QModelIndex& current) {
    if (syncing_) return;
    focused_ = NodeOfRow(current.row());
}

QItemSelectionModel::SelectionFlags TVirtualList::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // A click beside the rows keeps the selection, and the last selected row
    // cannot be deselected: while the list has rows, one stays selected.
    // Rows the filter hides count as selected rows here.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const auto command = QTreeView::selectionCommand(index, event);
    if ((command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) &&
        selectionModel()->isSelected(index) && SelectedCount() <= 1)
        return QItemSelectionModel::NoUpdate;
    // Whether Ctrl is held for the command the view carries out next (see
    // viewSelect): a range then adds to the selection.
    const auto modifiers = event && event->isInputEvent()
                               ? static_cast<const QInputEvent*>(event)->modifiers()
                               : QGuiApplication::keyboardModifiers();
    ctrlCommand_ = modifiers & Qt::ControlModifier;
    return command;
}

// ---- colours ------------------------------------------------------------------

namespace {
double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WithContrast(const QColor& colour, const std::vector<QColor>& backgrounds, double ratio) {
    auto least = [&](const QColor& c) {
        double r = 21;
        for (const QColor& b : backgrounds)
            r = std::min(r, ContrastRatio(c, b));
        return r;
    };
    if (least(colour) >= ratio) return colour;
    float h = 0, s = 0, l = 0, a = 1;
    colour.toHsl().getHslF(&h, &s, &l, &a);
    QColor best = colour;
    double bestRatio = least(colour);
    for (int step = 1; step <= 100; ++step) {
        QColor found;
        double foundRatio = 0;
        for (const float lightness : {l + float(step) / 100, l - float(step) / 100}) {
            if (lightness < 0 || lightness > 1) continue;
            const QColor c = QColor::fromHslF(h, s, lightness, a);
            const double r = least(c);
            if (r >= ratio && r > foundRatio) {
                found = c;
                foundRatio = r;
            }
            if (r > bestRatio) {
                best = c;
                bestRatio = r;
            }
        }
        if (found.isValid()) return found;
    }
    return best;
}

const QPalette& TVirtualList::RowPalette() const {
    // Against the list's background and the row colours of the program.
    const QPalette& p = palette();
    std::vector<QColor> backgrounds;
    for (const QColor& c : {RowColourGrey, RowColourGreen, RowColourRed, RowColourBlue})
        if (c.isValid()) backgrounds.push_back(c);
    std::vector<QRgb> colours;
    for (const QColor& c : backgrounds)
        colours.push_back(c.rgba());
    if (p.cacheKey() == rowPaletteOf_ && colours == rowPaletteColours_) return rowPalette_;
    rowPaletteOf_ = p.cacheKey();
    rowPaletteColours_ = colours;
    rowPalette_ = p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        std::vector<QColor> against = backgrounds;
        against.push_back(p.color(group, QPalette::Base));
        const QColor highlight =
            WithContrast(p.color(group, QPalette::Highlight), against, SelectionContrast);
        QColor text = p.color(group, QPalette::HighlightedText);
        if (ContrastRatio(text, highlight) < TextContrast)
            text = ContrastRatio(Qt::black, highlight) >= ContrastRatio(Qt::white, highlight)
                       ? QColor(Qt::black)
                       : QColor(Qt::white);
        rowPalette_.setColor(group, QPalette::Highlight, highlight);
        rowPalette_.setColor(group, QPalette::HighlightedText, text);
    }
    return rowPalette_;
}

void TVirtualList::drawRow(QPainter* painter, const QStyleOptionViewItem& options,
                           const QModelIndex& index) const {
    QStyleOptionViewItem o(options);
    o.palette = RowPalette();
    QTreeView::drawRow(painter, o, index);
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
