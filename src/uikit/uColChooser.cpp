/*
 * Lets the user choose which columns of a TVirtualList are visible, in a frameless dialog placed
 * under a column header. Each show event makes FormShow read the columns into entries_ and the
 * check list, where row i stands for entries_[i]. The selection buttons change only the ticks; Ok
 * writes them back to the list and Cancel drops them. The list is borrowed and must outlive the
 * dialog, which Execute ensures by running it modally on the stack.
 */
#include "uColChooser.h"

#include "uApplication.h"
#include "uModalResult.h"
#include "uResources.h"
#include "uVirtualList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantorly {

namespace {
// The check boxes of the list, drawn here: the style draws their outline in
// a shade of the window colour, which on the list's own background (a white
// list: the dialog takes the list's colour) is barely visible. This outline
// is the text colour, kept at IndicatorContrast or more against the list
// and its selection; the box is filled with the list's base colour.
class TCheckBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Takes over just the item check box; every other element goes to the base style unchanged.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorItemViewItemCheck) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette& pal = option->palette;
        // A pixel inside the indicator's cell, so that the boxes of adjacent items stand apart.
        const QRect box = option->rect.adjusted(1, 1, -2, -2);
        const QColor outline = TColChooser::IndicatorOutline(pal);
        // The view goes on painting with this painter, so pen, brush and render hint must be put
        // back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(outline);
        painter->setBrush(pal.base());
        // The one-pixel pen paints one pixel beyond the rectangle's width and height. In a 16
        // pixel cell the box is 13 wide from 1, so pixels 1 to 14 are painted and one stays free
        // on either side.
        painter->drawRect(box);
        if (option->state & State_On) {
            // A tick from the left middle down and up to the top right.
            const QRectF r = QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5);
            // The pen grows with the box but not below 1.5: a 13 pixel box leaves 8 for the tick,
            // and 8 / 5 gives 1.6.
            QPen pen(pal.color(QPalette::Text), std::max<qreal>(1.5, r.width() / 5));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            const QPointF tick[] = {{r.left(), r.top() + r.height() * 0.55},
                                    {r.left() + r.width() * 0.4, r.bottom()},
                                    {r.right(), r.top()}};
            painter->drawPolyline(tick, 3);
        } else if (option->state & State_NoChange) {
            painter->fillRect(box.adjusted(3, 3, -2, -2), pal.color(QPalette::Text));
        }
        painter->restore();
    }
};

QPushButton* selectionButton(const QString& name, const QString& caption, int image, int height,
                             QWidget* parent) {
    auto* b = new QPushButton(Resources().il_MultiSize.icon(image), caption, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setFixedHeight(height);
    b->setIconSize(QSize(16, 16));
    // Clicking one of these buttons leaves the keyboard focus where it was, such as in the check
    // list.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 4px; }"));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

TColChooser::TColChooser(TVirtualList* list, int column, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), list_(list), column_(column) {
    setObjectName(QStringLiteral("TColChooser"));
    setFixedSize(DialogWidth, DialogHeight);
    QPalette p = palette();
    // The window takes the list's base colour, and the check list below takes it from here, so the
    // dialog looks like one surface.
    p.setColor(QPalette::Window, list->palette().color(QPalette::Base));
    setPalette(p);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* all = selectionButton("sbtn_SelectAll", "Select All", ImageIndex::SelectAll, 22, this);
    auto* none = selectionButton("sbtn_SelectNone", "Select None", ImageIndex::SelectNone, 22, this);
    auto* invert = selectionButton("sbtn_SelectInvert", "Select Invert", ImageIndex::Refresh, 20, this);
    layout->addWidget(all);
    layout->addWidget(none);
    layout->addWidget(invert);

    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setFixedHeight(176);
    CheckListBox1->setFrameShape(QFrame::NoFrame);
    QPalette lp = CheckListBox1->palette();
    lp.setColor(QPalette::Base, p.color(QPalette::Window));
    CheckListBox1->setPalette(lp);
    // setStyle does not take ownership, so the style needs a parent. Children are deleted in the
    // order they were added, which keeps the style alive until the check list is gone.
    auto* checkBoxes = new TCheckBoxStyle;
    checkBoxes->setParent(this); // goes after the list, a child made before it
    CheckListBox1->setStyle(checkBoxes);
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(8, 8, 8, 8);
    listBox->addWidget(CheckListBox1);
    layout->addLayout(listBox);
    layout->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btn_Ok"));
    ok->setFixedSize(75, 30);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btn_Cancel"));
    cancel->setFixedSize(75, 30);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(all, &QPushButton::clicked, this, [this] { sbtn_SelectAllClick(); });
    connect(none, &QPushButton::clicked, this, [this] { sbtn_SelectNoneClick(); });
    connect(invert, &QPushButton::clicked, this, [this] { sbtn_SelectInvertClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { btn_OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });
}

// Both backgrounds are passed because a selected row has Highlight behind its box and the others
// have Base. It is worked out at each paint, so a changed palette takes effect with the next one.
QColor TColChooser::IndicatorOutline(const QPalette& palette) {
    return WithContrast(palette.color(QPalette::Text),
                        {palette.color(QPalette::Base), palette.color(QPalette::Highlight)},
                        IndicatorContrast);
}

// Gives the global position of the lower left corner of the column's header section, moved left
// when the dialog would pass the right edge.
QPoint TColChooser::Placement(TVirtualList* list, int column) {
    QHeaderView* header = list->header();
    // The section's position on screen already includes the horizontal scroll.
    const int left = header->sectionViewportPosition(column);
    QPoint at = header->mapToGlobal(QPoint(left, header->height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int screenWidth = screen->geometry().width();
        // On a screen 1920 wide, a column at 1700 would reach 2000, so x becomes 1622; at 1620 it
        // just fits and stays.
        if (at.x() + 300 > screenWidth) at.setX(screenWidth - 298);
    }
    return at;
}

int TColChooser::Execute(TVirtualList* list, int column) {
    TColChooser dialog(list, column, list->window());
    // QDialog picks its own position when shown unless it was moved before, so this must precede
    // exec.
    dialog.move(Placement(list, column));
    return dialog.exec();
}

void TColChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Starts again from the list's present state, so ticks not confirmed with Ok are lost when the
// dialog is shown again.
void TColChooser::FormShow() {
    entries_.clear();
    CheckListBox1->clear();
    for (int i = 0; i < list_->ColumnCount(); ++i) {
        entries_.push_back(Entry{i, list_->ColumnText(i), list_->IsColumnVisible(i)});
        // Passing the list box as parent appends the item and hands over ownership; clear()
        // deletes it.
        auto* item = new QListWidgetItem(list_->ColumnText(i), CheckListBox1);
        // Without the editable flag the caption can't be changed; the check state is all the user
        // can alter.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(list_->IsColumnVisible(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void TColChooser::sbtn_SelectAllClick() {
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

void TColChooser::sbtn_SelectNoneClick() {
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}

void TColChooser::sbtn_SelectInvertClick() {
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem* item = CheckListBox1->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Sets every column, changed or not, through the index stored in its entry. The loop stops at the
// shorter of the two lists, so item(i) is never null.
void TColChooser::btn_OkClick() {
    for (std::size_t i = 0; i < entries_.size() && int(i) < CheckListBox1->count(); ++i)
        list_->SetColumnVisible(entries_[i].index, CheckListBox1->item(int(i))->checkState() == Qt::Checked);
    done(mrOk);
}

// Nothing needs undoing, as the ticks have not touched the list yet.
void TColChooser::btn_CancelClick() { done(mrCancel); }

} // namespace vantorly
