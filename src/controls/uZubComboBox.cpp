#include "uZubComboBox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCompleter>
#include <QHash>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vantorly {

namespace {

QChar asciiUpper(QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - (u'a' - u'A')) : c; }

char32_t withCase(char32_t key, TEditCharCase charCase) {
    if (charCase == ecUpperCase && key >= U'a' && key <= U'z') return key - (U'a' - U'A');
    if (charCase == ecLowerCase && key >= U'A' && key <= U'Z') return key + (U'a' - U'A');
    return key;
}

QString textOf(char32_t key) { return QString::fromUcs4(&key, 1); }

// The rows the drop-down shows at most before it scrolls.
constexpr int DropDownRows = 7;

// Paints the drop-down's current row as focused, although the list never
// has the focus (the box keeps it).
class TDropDownDelegate : public QStyledItemDelegate {
public:
    explicit TDropDownDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        o.showDecorationSelected = true;
        if (view_->currentIndex() == index) o.state |= QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    QAbstractItemView* view_;
};

} // namespace

// ---- the entries ------------------------------------------------------------------

// The texts of the box's entries, read once after each change of the list,
// and the first entry found for each text looked for since. An entry that
// begins with a text begins with every shorter start of it, so the first
// entry for a longer text lies at or after the one for its start, and a
// start that no entry has rules the longer text out: typing on looks only
// past the previous key's find, Backspace finds the earlier answer again.
class TZubComboBox::Entries {
public:
    enum Compare { Exact, AsciiCaseless, Caseless, CompareKinds };

    explicit Entries(TZubComboBox* box) : box_(box) {}

    // The first row whose text begins with `prefix`; -1 when none does.
    int firstStartingWith(const QString& prefix, Compare how) {
        follow();
        if (!read_) {
            const QAbstractItemModel* m = box_->model();
            const QModelIndex root = box_->rootModelIndex();
            const int rows = m->rowCount(root);
            texts_.clear();
            texts_.reserve(rows);
            for (int r = 0; r < rows; ++r)
                texts_.push_back(m->index(r, column_, root).data(Qt::DisplayRole).toString());
            read_ = true;
        }
        if (prefix.isEmpty()) return texts_.isEmpty() ? -1 : 0;
        QHash<QString, int>& found = found_[how];
        if (const auto it = found.constFind(prefix); it != found.cend()) return *it;
        qsizetype from = 0;
        for (qsizetype n = prefix.size() - 1; n > 0; --n) {
            if (prefix[n - 1].isHighSurrogate()) continue; // starts end on whole characters
            if (const auto it = found.constFind(prefix.left(n)); it != found.cend()) {
                if (*it < 0) return remember(found, prefix, -1);
                from = *it;
                break;
            }
        }
        for (qsizetype r = from; r < texts_.size(); ++r)
            if (startsWith(texts_[r], prefix, how)) return remember(found, prefix, int(r));
        return remember(found, prefix, -1);
    }

    // The list changed: read it again when next needed.
    void changed() {
        if (read_) {
            texts_.clear();
            read_ = false;
        }
        for (QHash<QString, int>& f : found_)
            if (!f.isEmpty()) f.clear();
    }

private:
    static bool startsWith(const QString& text, const QString& prefix, Compare how) {
        switch (how) {
        case Exact:
            return text.startsWith(prefix);
        case Caseless:
            return text.startsWith(prefix, Qt::CaseInsensitive);
        case AsciiCaseless:
        case CompareKinds:
            break;
        }
        if (text.size() < prefix.size()) return false;
        for (qsizetype i = 0; i < prefix.size(); ++i)
            if (asciiUpper(text[i]) != asciiUpper(prefix[i])) return false;
        return true;
    }

    static int remember(QHash<QString, int>& found, const QString& prefix, int row) {
        if (found.size() > 4096) found.clear(); // texts typed over a long session
        found.insert(prefix, row);
        return row;
    }

    // Watches the box's current model: any change to it forgets what was read.
    void follow() {
        QAbstractItemModel* m = box_->model();
        if (m == model_ && box_->modelColumn() == column_ && box_->rootModelIndex() == root_) return;
        // The watch ends with the context, and so with these entries.
        context_ = std::make_unique<QObject>();
        model_ = m;
        column_ = box_->modelColumn();
        root_ = box_->rootModelIndex();
        changed();
        QObject* c = context_.get();
        auto forget = [this] { changed(); };
        QObject::connect(m, &QAbstractItemModel::rowsInserted, c, forget);
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, c, forget);
        QObject::connect(m, &QAbstractItemModel::rowsMoved, c, forget);
        QObject::connect(m, &QAbstractItemModel::dataChanged, c, forget);
        QObject::connect(m, &QAbstractItemModel::modelReset, c, forget);
        QObject::connect(m, &QAbstractItemModel::layoutChanged, c, forget);
        QObject::connect(m, &QAbstractItemModel::columnsInserted, c, forget);
        QObject::connect(m, &QAbstractItemModel::columnsRemoved, c, forget);
        QObject::connect(m, &QAbstractItemModel::columnsMoved, c, forget);
        QObject::connect(m, &QObject::destroyed, c, [this] {
            model_ = nullptr;
            changed();
        });
    }

    TZubComboBox* box_;
    QAbstractItemModel* model_ = nullptr;
    int column_ = -1;
    QPersistentModelIndex root_;
    std::unique_ptr<QObject> context_;
    bool read_ = false;
    QList<QString> texts_;
    QHash<QString, int> found_[CompareKinds];
};

// ---- the box ------------------------------------------------------------------------

TZubComboBox::TZubComboBox(QWidget* parent) : QComboBox(parent), entries_(std::make_unique<Entries>(this)) {
    setEditable(true);
    setLineEdit(new TZubComboEdit(this));
    // Typed text is a value, not a new list entry.
    setInsertPolicy(QComboBox::NoInsert);
    // The form gives the box its width; sized to its contents, the box would
    // measure the text of every entry each time its size is asked for.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    // The drop-down: a window over the others that hands the keys to the
    // box (QComboBox's own popup would keep them), over the box's model
    // itself, so that a key changes only its current row.
    dropDown_ = new QListView(this);
    dropDown_->setObjectName(QStringLiteral("DropDown"));
    dropDown_->setWindowFlag(Qt::Popup);
    dropDown_->setFocusPolicy(Qt::NoFocus);
    dropDown_->setFocusProxy(this);
    dropDown_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dropDown_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dropDown_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dropDown_->setSelectionMode(QAbstractItemView::SingleSelection);
    dropDown_->setUniformItemSizes(true); // one line each: no text measured per row
    dropDown_->setItemDelegate(new TDropDownDelegate(dropDown_));
    dropDown_->installEventFilter(this);
    connect(dropDown_, &QListView::clicked, this, &TZubComboBox::choose);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TZubComboBox::textEdited);

    SetAutoDropDown(true);
}

TZubComboBox::~TZubComboBox() {
    // The list goes first: the model and the edit it follows are taken down
    // after this part of the box is gone.
    disconnect(lineEdit(), nullptr, this, nullptr);
    delete dropDown_;
}

void TZubComboBox::SetAutoDropDown(bool on) {
    autoDropDown_ = on;
    if (on) {
        // The completer would re-filter and lay out every entry on each key.
        if (QCompleter* c = completer()) {
            inlineCompleter_ = c;
            c->setParent(this); // the edit deletes a completer of its own when it is taken off
            setCompleter(nullptr);
        }
        return;
    }
    hideDropDown();
    if (!completer() && inlineCompleter_) {
        inlineCompleter_->setModel(model());
        inlineCompleter_->setCompletionColumn(modelColumn());
        setCompleter(inlineCompleter_);
    }
    if (QCompleter* c = completer()) c->setCompletionMode(QCompleter::InlineCompletion);
}

bool TZubComboBox::isPrefixOfEntry(const QString& candidate) const {
    return entries_->firstStartingWith(
               candidate, FixedSense == csCaseSensitive ? Entries::Exact : Entries::AsciiCaseless) >= 0;
}

// Example: entry "Bolt", FixedList, csCaseInSensitive and ecUpperCase, "bxo" typed into an empty
// box. The b matches and becomes B, "Bx" matches nothing and the x is dropped, "Bo" matches and
// the o becomes O, so "BO" is returned.
QString TZubComboBox::KeyPress(const QString& typed, const QString& text, int selStart) const {
    const QString before = text.left(std::clamp<qsizetype>(selStart, 0, text.size()));
    QString entered;
    for (qsizetype i = 0; i < typed.size();) {
        char32_t key = typed[i].unicode();
        if (typed[i].isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            key = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        // The hook may also replace the character; the comparison below then sees the replacement.
        if (OnKeyPress) OnKeyPress(key);
        if (key == 0) continue;
        // Backspace arrives as a control character, so it passes here and still reaches QLineEdit
        // as an unchanged key.
        if (FixedList && key >= 32) {
            // The search uses the character as typed; the case comes after.
            const bool found = isPrefixOfEntry(before + entered + textOf(key));
            key = withCase(key, FixedCase);
            if (!found) continue;
        }
        entered += textOf(key);
    }
    return entered;
}

// ---- the drop-down ----------------------------------------------------------------

void TZubComboBox::hideDropDown() {
    if (dropDown_->isVisible()) dropDown_->hide();
}

void TZubComboBox::textEdited(const QString& text) {
    if (!autoDropDown_) return;
    typed_ = text;
    if (text.isEmpty() || model()->rowCount(rootModelIndex()) == 0) {
        hideDropDown();
        return;
    }
    showDropDown();
    const int row = entries_->firstStartingWith(text, Entries::Caseless);
    setDropDownRow(row < 0 ? QModelIndex() : model()->index(row, modelColumn(), rootModelIndex()), false);
}

void TZubComboBox::showDropDown() {
    if (dropDown_->model() != model()) {
        dropDown_->setModel(model());
        connect(dropDown_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TZubComboBox::dropDownSelectionChanged);
    }
    // Each of these lays the whole list out again: set only when they change.
    if (dropDown_->rootIndex() != rootModelIndex()) dropDown_->setRootIndex(rootModelIndex());
    if (dropDown_->modelColumn() != modelColumn()) dropDown_->setModelColumn(modelColumn());
    if (dropDown_->font() != font()) dropDown_->setFont(font());

    // Under the box, as wide as the box, within the screen (above the box
    // when there is more room there).
    const QRect screen = this->screen()->availableGeometry();
    const int rows = std::min(DropDownRows, model()->rowCount(rootModelIndex()));
    int h = dropDown_->sizeHintForRow(0) * rows + 6;
    h = std::max(h, dropDown_->minimumHeight());
    QPoint pos = mapToGlobal(QPoint(0, height() - 2));
    const int w = std::min(width(), screen.width());
    pos.setX(std::clamp(pos.x(), screen.x(), screen.x() + screen.width() - w));
    const int top = pos.y() - height() - screen.top() + 2;
    const int bottom = screen.bottom() - pos.y();
    if (h > bottom) {
        h = std::min(std::max(top, bottom), h);
        if (top > bottom) pos.setY(pos.y() - h - height() + 2);
    }
    dropDown_->setGeometry(pos.x(), pos.y(), w, h);
    if (!dropDown_->isVisible()) dropDown_->show();
}

void TZubComboBox::setDropDownRow(const QModelIndex& index, bool select) {
    QItemSelectionModel* selection = dropDown_->selectionModel();
    if (!selection) return;
    settingRow_ = !select;
    if (!select) {
        selection->clearSelection();
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else if (!index.isValid()) {
        selection->clear();
    } else {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    settingRow_ = false;
    if (dropDown_->currentIndex().isValid())
        dropDown_->scrollTo(dropDown_->currentIndex(), QAbstractItemView::PositionAtTop);
    else
        dropDown_->scrollToTop();
}

void TZubComboBox::dropDownSelectionChanged() {
    if (settingRow_) return;
    const QModelIndexList rows = dropDown_->selectionModel()->selectedIndexes();
    lineEdit()->setText(rows.isEmpty() ? typed_ : rows.first().data(Qt::DisplayRole).toString());
}

void TZubComboBox::choose(const QModelIndex& index) {
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return;
    hideDropDown();
    setCurrentIndex(index.row()); // the box shows the entry's text
    emit activated(index.row());
    emit textActivated(itemText(index.row()));
}

bool TZubComboBox::dropDownKey(QKeyEvent* event) {
    const QModelIndex current = dropDown_->currentIndex();
    const bool noSelection = dropDown_->selectionModel()->selectedIndexes().isEmpty();
    const int key = event->key();
    const int rows = model()->rowCount(rootModelIndex());
    // The first Up or Down takes the highlighted entry.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && noSelection && current.isValid()) {
        setDropDownRow(current, true);
        return true;
    }
    switch (key) {
    case Qt::Key_End:
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) return false; // the list's own
        break;
    case Qt::Key_Up: // past either end: no entry, the typed text
        if (!current.isValid())
            setDropDownRow(model()->index(rows - 1, modelColumn(), rootModelIndex()), true);
        else if (current.row() == 0)
            setDropDownRow(QModelIndex(), true);
        else
            return false;
        return true;
    case Qt::Key_Down:
        if (!current.isValid())
            setDropDownRow(model()->index(0, modelColumn(), rootModelIndex()), true);
        else if (current.row() == rows - 1)
            setDropDownRow(QModelIndex(), true);
        else
            return false;
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    default:
        break;
    }

    // Everything else is the box's; what it does not take closes or picks.
    forwarding_ = true;
    static_cast<QObject*>(this)->event(event);
    forwarding_ = false;
    if (event->isAccepted() || !dropDown_->isVisible()) {
        if (!hasFocus()) hideDropDown(); // the key moved the focus on
        if (event->isAccepted()) return true;
    }
    if (event->matches(QKeySequence::Cancel)) {
        hideDropDown();
        return true;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        hideDropDown();
        if (current.isValid()) choose(current);
        break;
    case Qt::Key_F4:
        if (event->modifiers() & Qt::AltModifier) hideDropDown();
        break;
    case Qt::Key_Backtab:
        hideDropDown();
        break;
    default:
        break;
    }
    return true;
}

bool TZubComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != dropDown_) return QComboBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return dropDownKey(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
        if (!dropDown_->underMouse()) { // a click beside the list puts it away
            hideDropDown();
            return true;
        }
        return false;
    case QEvent::InputMethod: // the box's text, not a search of the list
        QCoreApplication::sendEvent(this, event);
        return true;
    case QEvent::ShortcutOverride:
        QCoreApplication::sendEvent(this, event);
        return false;
    default:
        return false;
    }
}

void TZubComboBox::focusOutEvent(QFocusEvent* event) {
    // The drop-down showing takes the focus from the box only in name: the
    // box keeps its caret, and its edit does not count as finished.
    if (!forwarding_ && (dropDown_->isVisible() || QApplication::activePopupWidget() == dropDown_)) return;
    QComboBox::focusOutEvent(event);
}

void TZubComboBox::hideEvent(QHideEvent* event) {
    hideDropDown();
    QComboBox::hideEvent(event);
}

// ---- the edit part -----------------------------------------------------------------

TZubComboEdit::TZubComboEdit(TZubComboBox* box) : QLineEdit(box), box_(box) {}

int TZubComboEdit::selectionStartOrCaret() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TZubComboEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.isEmpty() || (!box_->FixedList && !box_->OnKeyPress)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString entered = box_->KeyPress(typed, text(), selectionStartOrCaret());
    if (entered == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (entered.isEmpty()) { // every character discarded: the key did its work
        // Accepted, because an ignored key event would travel on to the combo box as the parent
        // widget.
        event->accept();
        return;
    }
    // The text of a QKeyEvent cannot be changed, so a copy carries the filtered text with the same
    // key, modifiers and native codes.
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), entered, event->isAutoRepeat(),
                      quint16(event->count()));
    QLineEdit::keyPressEvent(&changed);
    // Qt looks at the event it sent, not at the copy, so the outcome is carried back.
    event->setAccepted(changed.isAccepted());
}

void TZubComboEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString typed = event->commitString();
    if (typed.isEmpty() || (!box_->FixedList && !box_->OnKeyPress)) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Sent on even when the whole commit was filtered out: the event also carries the preedit text
    // and attributes, which the edit needs to keep the composition up to date.
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    changed.setCommitString(box_->KeyPress(typed, text(), selectionStartOrCaret()), event->replacementStart(),
                            event->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

} // namespace vantorly
