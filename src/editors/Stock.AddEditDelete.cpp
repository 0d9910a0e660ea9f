/*
 * Builds and runs the stock dialog for both stock types. The constructor creates the boxes and
 * binds them to the record's members; Prepare must come next, as it fills the pick lists and shows
 * a blank record, and only then can the dialog run for a new item or load an existing one. The
 * type given at construction decides which boxes exist, and the pointers to the other type's boxes
 * stay null. BeforeSave checks the prices and settles the type, and the remaining overrides hand
 * the record to StockService.
 */
#include "Stock.AddEditDelete.h"

#include "uCurrencyEdit.h"
#include "uLevelSpinEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantorly {

namespace {
// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
} // namespace

TStock_AddEditDelete::TStock_AddEditDelete(TStockType type, TMode mode, services::Session& session,
                                           QWidget* parent)
    : TRecordEditor(session, parent), type_(type), mode_(mode) {
    // The order matters: bindFields uses the pointers that buildForm sets, and a null edt_SerialNo
    // tells it that there is no serial number to bind.
    buildForm();
    bindFields();
}

void TStock_AddEditDelete::buildForm() {
    UseDialogFont();
    // Stores the new box in the member passed by reference and also returns it, so that a single
    // call can set the member and fill the form row.
    auto money = [this](TJCurrencyEdit*& e, const char* name) {
        e = new TJCurrencyEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto level = [this](TLevelSpinEdit*& e, const char* name) {
        e = new TLevelSpinEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    const bool general = type_ == stGeneral;
    QFormLayout* left = NewColumn();
    AddRow(left, QStringLiteral("Category"), NewCombo(cb_Category, "cb_Category", true));
    AddRow(left, QStringLiteral("Manufacturer"), NewCombo(cb_Manufacturer, "cb_Manufacturer", true));
    AddRow(left, QStringLiteral("Stock Code/Model"), NewCombo(cb_Model, "cb_Model", true));
    AddRow(left, QStringLiteral("Description"), NewLine(edt_Descr, "edt_Descr"));
    if (!general) AddRow(left, QStringLiteral("Serial No"), NewLine(edt_SerialNo, "edt_SerialNo"));
    AddRow(left, QStringLiteral("Sale Price"), money(jce_SalePrice, "jce_SalePrice"));
    AddRow(left, QStringLiteral("Cost Price"), money(jce_CostPrice, "jce_CostPrice"));

    QFormLayout* right = NewColumn();
    if (general) {
        AddRow(right, QStringLiteral("Current Level"), level(se_LevelCurr, "se_LevelCurr"));
        AddRow(right, QStringLiteral("Minimum Level"), level(se_LevelMin, "se_LevelMin"));
        AddRow(right, QStringLiteral("Maximum Level"), level(se_LevelMax, "se_LevelMax"));
    }
    AddRow(right, QStringLiteral("Unit"), NewCombo(cb_Unit, "cb_Unit", true));
    AddRow(right, QStringLiteral("Bin"), NewCombo(cb_Bin, "cb_Bin", false));
    AddRow(right, QStringLiteral("Supplier"), NewCombo(cb_Supplier, "cb_Supplier", false));
    AddRow(right, QStringLiteral("Status"), NewCombo(cb_Status, "cb_Status", false));

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    QFormLayout* notes = NewColumn();
    AddRow(notes, QStringLiteral("Notes"), NewMemo(mmo_Notes, "mmo_Notes"));
    auto* form = new QVBoxLayout;
    form->addLayout(columns);
    form->addLayout(notes, 1);
    BuildFrame(form, QSize(646, general ? 421 : 381));

    // Tab order: down the left column, down the right one, the notes, the
    // buttons (the boxes of the other stock type are null).
    SetTabOrderOf({cb_Category, cb_Manufacturer, cb_Model, edt_Descr, edt_SerialNo, jce_SalePrice,
                   jce_CostPrice, se_LevelCurr, se_LevelMin, se_LevelMax, cb_Unit, cb_Bin, cb_Supplier,
                   cb_Status, mmo_Notes, btn_Ok, btn_Cancel});

    // In an edit this title is provisional: RunEdit replaces it with one that carries the ID.
    setWindowTitle(mode_ == TMode::Add ? QStringLiteral("New Stock") : QStringLiteral("Edit Stock"));
    SetMode(mode_ == TMode::Add ? AddMode : UpdateMode);
    cb_Category->setFocus();
    RequireText(cb_Model, QStringLiteral("Must have a Model code"));
}

void TStock_AddEditDelete::showEvent(QShowEvent* event) {
    TRecordEditor::showEvent(event);
    // The search goes through all levels of children, so it also reaches the line edits inside the
    // editable combo boxes. Selected text is left alone, because moving the cursor would drop the
    // selection.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (!edit->hasSelectedText()) edit->setCursorPosition(0);
}

void TStock_AddEditDelete::bindFields() {
    using R = TOrmStock;
    bindings_.EditText(cb_Category, &R::Category);
    bindings_.EditText(cb_Manufacturer, &R::Manufact);
    bindings_.EditText(cb_Model, &R::ModelNo);
    bindings_.Text(edt_Descr, &R::Descr);
    if (edt_SerialNo) bindings_.Text(edt_SerialNo, &R::SerialNo);
    BindCurrency(bindings_, jce_SalePrice, &R::SalePrice);
    BindCurrency(bindings_, jce_CostPrice, &R::CostPrice);
    if (type_ == stGeneral) {
        BindLevel(bindings_, se_LevelCurr, &R::LevelCurr);
        BindLevel(bindings_, se_LevelMin, &R::LevelMin);
        BindLevel(bindings_, se_LevelMax, &R::LevelMax);
    }
    // The unit: the equal list entry selected when there is one, any other
    // unit shown and kept as it is.
    bindings_.Bind(
        [box = cb_Unit](const R& r) {
            // An empty unit is not searched for and gets index -1. The match respects case, so a
            // unit that differs from a list entry in case alone counts as not found and is shown
            // as typed text.
            const QString unit = QString::fromStdString(r.StockUnit);
            const int index =
                unit.isEmpty() ? -1 : box->findText(unit, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // The index goes first: setting it also rewrites the text of an editable box, so an
            // index of -1 set afterwards would blank the unit just shown.
            box->setCurrentIndex(index);
            if (index < 0) box->setEditText(unit);
        },
        [box = cb_Unit](R& r) { r.StockUnit = box->currentText().toStdString(); });
    bindings_.PickName(cb_Bin, &R::Bin);
    bindings_.PickName(cb_Supplier, &R::Supplier);
    // The status is bound by its position in the list, so Prepare has to add the names in the
    // order of StockStatusNames, without gaps.
    bindings_.Index(cb_Status, &R::Status, StockStatusNames.size());
    bindings_.Text(mmo_Notes, &R::Notes);
}

TOrmStock TStock_AddEditDelete::NewStock() const {
    TOrmStock stock;
    stock.StockType = type_;
    stock.Status = ssActive;
    // The dialog has no level boxes for a serialised item, so a new one must get its levels here.
    if (type_ == stSerialized) stock.LevelCurr = stock.LevelMin = stock.LevelMax = 1;
    return stock;
}

void TStock_AddEditDelete::Prepare() {
    TRawUtf8DynArray categories, manufacturers, models, bins, suppliers;
    {
        // The inner block limits the wait cursor to the server calls.
        TWaitCursor wait;
        // A failed pick-list call leaves its list empty and says nothing.
        IStockService& stock = Need(session_.StockService);
        if (stock.FetchCategories(categories)) FillPickList(cb_Category, categories);
        if (stock.FetchManfacturers(manufacturers)) FillPickList(cb_Manufacturer, manufacturers);
        if (stock.FetchModelNos(models)) FillPickList(cb_Model, models);
        if (Need(session_.BinService).FetchBinNames(bins)) FillPickList(cb_Bin, bins);
        if (Need(session_.SupplierService).FetchSupplierNames(suppliers))
            FillPickList(cb_Supplier, suppliers);
    }
    cb_Status->clear();
    for (std::string_view name : StockStatusNames)
        cb_Status->addItem(qtext(name));
    cb_Unit->clear();
    for (std::string_view unit : StockUnitList)
        cb_Unit->addItem(qtext(unit));
    // This comes last for two reasons: a binding can select only entries that are already there,
    // and Qt selects the first entry when an empty box is filled, which the blank record has to
    // undo. For an edit, RunEdit loads the real record over it.
    ShowRecord(NewStock());
}

bool TStock_AddEditDelete::BeforeSave(TOrmStock& stock) {
    // The cost price is looked at only once the sale price has passed, so the user deals with one
    // price at a time.
    if (!RequireAmount(jce_SalePrice, QStringLiteral("Sale Price"), this) ||
        !RequireAmount(jce_CostPrice, QStringLiteral("Cost Price"), this))
        return false;
    // A general item stays general; a serialised one keeps its stored type
    // and levels (it has no level boxes).
    if (!IsUpdate() || type_ == stGeneral) stock.StockType = type_;
    return true;
}

std::int64_t TStock_AddEditDelete::CreateRecord(const TOrmStock& stock) {
    return Need(session_.StockService).CreateStock(stock);
}

bool TStock_AddEditDelete::UpdateRecord(const TOrmStock& stock) {
    return Need(session_.StockService).UpdateStock(stock);
}

bool TStock_AddEditDelete::ReadStored(TID id, TOrmStock& stored) {
    return Need(session_.StockService).ReadStock(id, stored);
}

int TStock_AddEditDelete::RunDelete(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    // Only the ID goes to the server; the model number is there for the question, as in "Delete
    // Stock - 12 AB100". It is filled in after the ID, so a percent sign in it cannot be taken for
    // a place marker.
    return ConfirmAndCall(
        QStringLiteral("Delete Stock"),
        QStringLiteral("Delete Stock - %1 %2").arg(stock.ID).arg(QString::fromStdString(stock.ModelNo)),
        [&] { return Need(session.StockService).DeleteStock(stock.ID); },
        QStringLiteral("Error Deleting Stock"), parent);
}

} // namespace vantorly
