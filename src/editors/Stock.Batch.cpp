/*
 * Sets one field of a group of stock items to the same value with a single server call. The base
 * class keeps the field name, the item IDs and the starting value, and its OK handler sends them;
 * the combo and memo dialogs supply the input control through ValueControl and the text through
 * NewValue. Execute keeps to a fixed order of constructor, SetUp, FormShow and exec, because
 * FormShow reads the field or the value that SetUp has stored. Nothing is written to the stock
 * before OK.
 */
#include "Stock.Batch.h"

#include "uZubComboBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vantorly {

namespace {
// Both dialogs pass this to BuildFrame, which keeps their layouts alike.
constexpr int BatchStripHeight = 50;

QLabel* label(QWidget* parent, const char* name, Qt::Alignment align) {
    // The parent widget owns the label and deletes it.
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(align);
    return l;
}
} // namespace

// ---- shared --------------------------------------------------------------------------

TBatch_Stock_Base::TBatch_Stock_Base(const QString& failMessage, services::Session& session, QWidget* parent)
    : TEditorBase(session, parent), failMessage_(failMessage) {
    UseDialogFont();
    SetMode(QStringLiteral("Ok"));
    // Only the labels are made here. The input control belongs to the derived class, whose
    // constructor has not run yet and which later places all three in its layout.
    lbl_Value = label(this, "lbl_Value", Qt::AlignRight | Qt::AlignVCenter);
    lbl_Count = label(this, "lbl_Count", Qt::AlignLeft | Qt::AlignVCenter);
}

void TBatch_Stock_Base::SetUp(const std::string& field, const TIDDynArray& ids, const std::string& current,
                              const QString& labelText, const QString& caption) {
    field_ = field;
    ids_ = ids;
    current_ = current;
    setWindowTitle(caption);
    lbl_Value->setText(labelText);
    lbl_Count->setText(ItemCountText(ids_.size()));
}

QString TBatch_Stock_Base::ItemCountText(std::size_t count) {
    // Only a count of 1 takes the singular: 0 gives "0 items" and 3 gives "3 items".
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

void TBatch_Stock_Base::showEvent(QShowEvent* event) {
    TEditorBase::showEvent(event);
    // Done on showing and not in the constructor, where the virtual call could not yet reach the
    // derived class's control.
    ValueControl()->setFocus();
}

void TBatch_Stock_Base::btn_OKClick() {
    const std::string value = NewValue().toStdString();
    // All the IDs go in one call, along with the name of the current user. If it fails, the dialog
    // stays open and keeps the value entered.
    if (CallService(
            [&] {
                return Need(session_.StockService)
                    .UpdateField(ids_, field_, value, CurrentUserName(session_));
            },
            failMessage_, this))
        done(mrOk);
}

// ---- combo -----------------------------------------------------------------------------

TBatch_Stock_Combo::TBatch_Stock_Combo(services::Session& session, QWidget* parent)
    : TBatch_Stock_Base(QStringLiteral("Error updating stock Combos"), session, parent) {
    setObjectName(QStringLiteral("TBatch_Stock_Combo"));
    // Any typed value is taken; the list only offers the ones in use.
    cb_Combo = new TZubComboBox(this);
    cb_Combo->setObjectName(QStringLiteral("cb_Combo"));
    cb_Combo->FixedList = false;
    cb_Combo->FixedSense = csCaseSensitive;
    cb_Combo->FixedCase = ecNormal;
    cb_Combo->SetAutoDropDown(true);
    lbl_Value->setMinimumWidth(80);
    lbl_Value->setBuddy(cb_Combo);

    auto* row = new QHBoxLayout;
    row->addWidget(lbl_Value);
    row->addWidget(cb_Combo, 1);
    row->addWidget(lbl_Count);
    auto* form = new QVBoxLayout;
    form->addStretch(1);
    form->addLayout(row);
    form->addStretch(1);
    BuildFrame(form, QSize(468, 131), BatchStripHeight);
    setTabOrder(cb_Combo, btn_Ok);
    setTabOrder(btn_Ok, btn_Cancel);
}

void TBatch_Stock_Combo::FormShow() {
    const std::string& field = FieldName();
    TRawUtf8DynArray values;
    bool ok = false;
    {
        TWaitCursor wait;
        // Suppliers and bins are records of their own, so their names come from their own
        // services; for any other field the stock service is asked for the values.
        if (field == "Supplier")
            ok = Need(session_.SupplierService).FetchSupplierNames(values);
        else if (field == "Bin")
            ok = Need(session_.BinService).FetchBinNames(values);
        else
            ok = Need(session_.StockService).FetchField(field, values);
    }
    cb_Combo->clear();
    if (ok) {
        // All in one insertion: the box and its list take the rows at once.
        QStringList entries;
        // One place more than the values, for the clear entry at the front.
        entries.reserve(qsizetype(values.size()) + 1);
        entries << ClearField;
        for (const std::string& v : values)
            entries << QString::fromStdString(v);
        cb_Combo->addItems(entries);
    } else {
        // The dialog remains usable after this message: the list is empty, but a value can still
        // be typed.
        ShowMessage(QStringLiteral("Error fetching values for `%1`").arg(QString::fromStdString(field)),
                    this);
    }
    // The starting value among the fetched values; "[Clear Field]" is not one.
    const QString current = QString::fromStdString(CurrentValue());
    // The search ignores case and starts behind the clear entry. With the values "Box" and "Each"
    // the list holds three rows, and a starting value of "each" gives index 2. After a failed
    // fetch the list has no rows and the index stays -1.
    int index = -1;
    if (!current.isEmpty())
        for (int i = ok ? 1 : 0; i < cb_Combo->count() && index < 0; ++i)
            if (cb_Combo->itemText(i).compare(current, Qt::CaseInsensitive) == 0) index = i;
    cb_Combo->setCurrentIndex(index);
    if (index < 0) cb_Combo->setEditText(QString());
    // With the whole text selected, the first key typed replaces it.
    cb_Combo->lineEdit()->selectAll();
}

QWidget* TBatch_Stock_Combo::ValueControl() const { return cb_Combo; }

QString TBatch_Stock_Combo::NewValue() const {
    // The clear entry exists only when the list was fetched, at position 0;
    // once the user has typed over it, the typed text counts.
    const QString text = cb_Combo->currentText();
    // The clear entry becomes an empty value, which is what empties the field. After a failed
    // fetch there is no such entry, so the same words typed by hand are sent as ordinary text.
    if (cb_Combo->count() > 0 && cb_Combo->itemText(0) == ClearField && text == ClearField) return QString();
    return text;
}

int TBatch_Stock_Combo::Execute(const std::string& field, const TIDDynArray& ids, const std::string& current,
                                const QString& label, const QString& caption, QWidget* parent,
                                services::Session& session) {
    TBatch_Stock_Combo dialog(session, parent);
    dialog.SetUp(field, ids, current, label, caption);
    dialog.FormShow();
    // Any result other than OK, such as closing the window, is reported as Cancel.
    return dialog.exec() == mrOk ? mrOk : mrCancel;
}

// ---- memo ---------------------------------------------------------------------------------

TBatch_Stock_Memo::TBatch_Stock_Memo(services::Session& session, QWidget* parent)
    : TBatch_Stock_Base(QStringLiteral("Error updating stock Memo"), session, parent) {
    setObjectName(QStringLiteral("TBatch_Stock_Memo"));
    mmo_Memo = new QPlainTextEdit(this);
    mmo_Memo->setObjectName(QStringLiteral("mmo_Memo"));
    mmo_Memo->setFixedSize(249, 96);
    // Tab moves on to the OK button and does not put a tab character into the text.
    mmo_Memo->setTabChangesFocus(true);
    // The memo is several lines high, so the labels are moved from the middle, where the base put
    // them, to its top edge.
    lbl_Value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_Count->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_Value->setBuddy(mmo_Memo);

    auto* grid = new QGridLayout;
    grid->addWidget(lbl_Value, 0, 0);
    grid->addWidget(lbl_Count, 1, 0);
    // The memo spans three rows beside the two labels. The third row is empty on the label side
    // and takes the spare height, which keeps the labels together at the top.
    grid->addWidget(mmo_Memo, 0, 1, 3, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    BuildFrame(grid, QSize(366, 185), BatchStripHeight);
    setTabOrder(mmo_Memo, btn_Ok);
    setTabOrder(btn_Ok, btn_Cancel);
}

// Set as plain text, so anything in the value that looks like markup is shown as it is.
void TBatch_Stock_Memo::FormShow() { mmo_Memo->setPlainText(QString::fromStdString(CurrentValue())); }

QWidget* TBatch_Stock_Memo::ValueControl() const { return mmo_Memo; }

void TBatch_Stock_Memo::showEvent(QShowEvent* event) {
    TBatch_Stock_Base::showEvent(event);
    // The memo placed its scroll bars while its text was still laid out for
    // the width it had before it was shown; placed again, they show only
    // when the text needs them.
    mmo_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// There is no clear entry here: emptying the memo sends an empty value.
QString TBatch_Stock_Memo::NewValue() const { return mmo_Memo->toPlainText(); }

int TBatch_Stock_Memo::Execute(const std::string& field, const TIDDynArray& ids, const std::string& current,
                               const QString& label, const QString& caption, QWidget* parent,
                               services::Session& session) {
    TBatch_Stock_Memo dialog(session, parent);
    // This has to come before FormShow, which copies the starting value into the memo.
    dialog.SetUp(field, ids, current, label, caption);
    dialog.FormShow();
    return dialog.exec() == mrOk ? mrOk : mrCancel;
}

} // namespace vantorly
