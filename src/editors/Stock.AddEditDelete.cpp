#include "Stock.AddEditDelete.h"

#include "uCurrencyEdit.h"
#include "uLevelSpinEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorly {

namespace {
QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// All in one insertion: a list of every model number in stock takes its
// rows at once instead of one change of the box per name.
void fillPickList(QComboBox* box, const TRawUtf8DynArray& texts) {
    QStringList entries;
    entries.reserve(qsizetype(texts.size()));
    for (const std::string& t : texts)
        entries << QString::fromStdString(t);
    box->clear();
    box->addItems(entries);
}

// A form column: labels right-aligned beside fields that take the width.
QFormLayout* column() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}
} // namespace

TStock_AddEditDelete::TStock_AddEditDelete(TStockType type, TMode mode, services::Session& session,
                                           QWidget* parent)
    : TRecordEditor(session, parent), type_(type), mode_(mode) {
    buildForm();
    bindFields();
}

void TStock_AddEditDelete::buildForm() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto combo = [this](QComboBox*& c, const char* name, bool editable) {
        c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        if (editable) c->setInsertPolicy(QComboBox::NoInsert);
        // The columns give the boxes their width; sized to their contents,
        // they would measure every entry's text whenever their size is asked for.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    auto line = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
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
    QFormLayout* left = column();
    left->addRow(QStringLiteral("Category"), combo(cb_Category, "cb_Category", true));
    left->addRow(QStringLiteral("Manufacturer"), combo(cb_Manufacturer, "cb_Manufacturer", true));
    left->addRow(QStringLiteral("Stock Code/Model"), combo(cb_Model, "cb_Model", true));
    left->addRow(QStringLiteral("Description"), line(edt_Descr, "edt_Descr"));
    if (!general) left->addRow(QStringLiteral("Serial No"), line(edt_SerialNo, "edt_SerialNo"));
    left->addRow(QStringLiteral("Sale Price"), money(jce_SalePrice, "jce_SalePrice"));
    left->addRow(QStringLiteral("Cost Price"), money(jce_CostPrice, "jce_CostPrice"));

    QFormLayout* right = column();
    if (general) {
        right->addRow(QStringLiteral("Current Level"), level(se_LevelCurr, "se_LevelCurr"));
        right->addRow(QStringLiteral("Minimum Level"), level(se_LevelMin, "se_LevelMin"));
        right->addRow(QStringLiteral("Maximum Level"), level(se_LevelMax, "se_LevelMax"));
    }
    right->addRow(QStringLiteral("Unit"), combo(cb_Unit, "cb_Unit", true));
    right->addRow(QStringLiteral("Bin"), combo(cb_Bin, "cb_Bin", false));
    right->addRow(QStringLiteral("Supplier"), combo(cb_Supplier, "cb_Supplier", false));
    right->addRow(QStringLiteral("Status"), combo(cb_Status, "cb_Status", false));

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    mmo_Notes = new QPlainTextEdit(this);
    mmo_Notes->setObjectName(QStringLiteral("mmo_Notes"));
    mmo_Notes->setTabChangesFocus(true);
    QFormLayout* notes = column();
    notes->addRow(QStringLiteral("Notes"), mmo_Notes);
    auto* form = new QVBoxLayout;
    form->addLayout(columns);
    form->addLayout(notes, 1);
    BuildFrame(form, QSize(646, general ? 421 : 381));

    // Tab order: down the left column, down the right one, the notes, the buttons.
    QList<QWidget*> order{cb_Category, cb_Manufacturer, cb_Model, edt_Descr};
    if (!general) order << edt_SerialNo;
    order << jce_SalePrice << jce_CostPrice;
    if (general) order << se_LevelCurr << se_LevelMin << se_LevelMax;
    order << cb_Unit << cb_Bin << cb_Supplier << cb_Status << mmo_Notes << btn_Ok << btn_Cancel;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    setWindowTitle(mode_ == TMode::Add ? QStringLiteral("New Stock") : QStringLiteral("Edit Stock"));
    SetMode(mode_ == TMode::Add ? AddMode : UpdateMode);
    cb_Category->setFocus();
}

void TStock_AddEditDelete::showEvent(QShowEvent* event) {
    TRecordEditor::showEvent(event);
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
            const QString unit = QString::fromStdString(r.StockUnit);
            const int index =
                unit.isEmpty() ? -1 : box->findText(unit, Qt::MatchExactly | Qt::MatchCaseSensitive);
            box->setCurrentIndex(index);
            if (index < 0) box->setEditText(unit);
        },
        [box = cb_Unit](R& r) { r.StockUnit = box->currentText().toStdString(); });
    bindings_.PickName(cb_Bin, &R::Bin);
    bindings_.PickName(cb_Supplier, &R::Supplier);
    bindings_.Index(cb_Status, &R::Status, StockStatusNames.size());
    bindings_.Text(mmo_Notes, &R::Notes);
}

TOrmStock TStock_AddEditDelete::NewStock() const {
    TOrmStock stock;
    stock.StockType = type_;
    stock.Status = ssActive;
    if (type_ == stSerialized) stock.LevelCurr = stock.LevelMin = stock.LevelMax = 1;
    return stock;
}

void TStock_AddEditDelete::Prepare() {
    TRawUtf8DynArray categories, manufacturers, models, bins, suppliers;
    {
        TWaitCursor wait;
        // A failed pick-list call leaves its list empty and says nothing.
        IStockService& stock = Need(session_.StockService);
        if (stock.FetchCategories(categories)) fillPickList(cb_Category, categories);
        if (stock.FetchManfacturers(manufacturers)) fillPickList(cb_Manufacturer, manufacturers);
        if (stock.FetchModelNos(models)) fillPickList(cb_Model, models);
        if (Need(session_.BinService).FetchBinNames(bins)) fillPickList(cb_Bin, bins);
        if (Need(session_.SupplierService).FetchSupplierNames(suppliers))
            fillPickList(cb_Supplier, suppliers);
    }
    cb_Status->clear();
    for (std::string_view name : StockStatusNames)
        cb_Status->addItem(qtext(name));
    cb_Unit->clear();
    for (std::string_view unit : StockUnitList)
        cb_Unit->addItem(qtext(unit));
    ShowRecord(NewStock());
}

void TStock_AddEditDelete::btn_OKClick() {
    if (cb_Model->currentText().isEmpty()) {
        ShowMessage(QStringLiteral("Must have a Model code"), this);
        cb_Model->setFocus();
        return;
    }
    if (!RequireAmount(jce_SalePrice, QStringLiteral("Sale Price"), this) ||
        !RequireAmount(jce_CostPrice, QStringLiteral("Cost Price"), this))
        return;

    TOrmStock stock = ReadRecord();
    const std::string user = CurrentUserName(session_);
    if (IsUpdate()) {
        // A general item stays general; a serialised one keeps its stored
        // type and levels (it has no level boxes).
        if (type_ == stGeneral) stock.StockType = stGeneral;
        stock.EditedBy = user;
        if (CallService([&] { return Need(session_.StockService).UpdateStock(stock); },
                        QStringLiteral("Error updating record"), this))
            Accept(stock);
        return;
    }
    stock.StockType = type_;
    stock.CreatedBy = stock.EditedBy = user;
    std::int64_t id = 0;
    if (CallService([&] { return id = Need(session_.StockService).CreateStock(stock); },
                    QStringLiteral("Error adding record"), this)) {
        stock.ID = id;
        Accept(stock);
    }
}

int TStock_AddEditDelete::RunDelete(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    return ConfirmAndCall(
        QStringLiteral("Delete Stock"),
        QStringLiteral("Delete Stock - %1 %2").arg(stock.ID).arg(QString::fromStdString(stock.ModelNo)),
        [&] { return Need(session.StockService).DeleteStock(stock.ID); },
        QStringLiteral("Error Deleting Stock"), parent);
}

} // namespace vantorly
