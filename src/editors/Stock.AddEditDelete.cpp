#include "Stock.AddEditDelete.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorly {

TStock_AddEditDelete::TStock_AddEditDelete(TStockType type, TMode mode, services::Session& session,
                                           QWidget* parent)
    : TRecordEditor(session, parent), type_(type), mode_(mode) {
    buildForm();
    bindFields();
}

void TStock_AddEditDelete::buildForm() {
    auto* form = new QFormLayout;
    cb_Model = new QComboBox(this);
    cb_Model->setObjectName(QStringLiteral("cb_Model"));
    cb_Model->setEditable(true);
    form->addRow(QStringLiteral("Stock Code/Model"), cb_Model);
    BuildFrame(form, QSize(646, type_ == stGeneral ? 421 : 381));
    setWindowTitle(mode_ == TMode::Add ? QStringLiteral("New Stock") : QStringLiteral("Edit Stock"));
    SetMode(mode_ == TMode::Add ? AddMode : UpdateMode);
}

void TStock_AddEditDelete::bindFields() { bindings_.EditText(cb_Model, &TOrmStock::ModelNo); }

void TStock_AddEditDelete::Prepare() {
    TOrmStock stock;
    stock.StockType = type_;
    ShowRecord(stock);
}

void TStock_AddEditDelete::btn_OKClick() {
    TOrmStock stock = ReadRecord();
    const std::string user = CurrentUserName(session_);
    if (IsUpdate()) {
        stock.EditedBy = user;
        if (CallService([&] { return Need(session_.StockService).UpdateStock(stock); },
                        QStringLiteral("Error updating record"), this))
            Accept(stock);
        return;
    }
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
