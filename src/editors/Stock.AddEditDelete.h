#pragma once
// The one stock dialog behind the general and the serialised stock editors.
// The stock type decides the few differences: three level boxes (general) or
// a serial-number box (serialised), the dialog's height and what a new item
// carries as its levels and type.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vantorly {

class TJCurrencyEdit;
class TLevelSpinEdit;

class TStock_AddEditDelete : public TRecordEditor<TOrmStock> {
    Q_OBJECT
public:
    enum class TMode { Add, Update };

    // The pick lists (from the server, in their fixed order) and a new item's
    // start values: no texts, status Active; a serialised item's levels 1.
    void Prepare();
    TOrmStock NewStock() const;

    TStockType StockType() const { return type_; }

    QComboBox* cb_Category = nullptr;
    QComboBox* cb_Manufacturer = nullptr;
    QComboBox* cb_Model = nullptr;
    QLineEdit* edt_Descr = nullptr;
    QLineEdit* edt_SerialNo = nullptr; // serialised only
    TJCurrencyEdit* jce_SalePrice = nullptr;
    TJCurrencyEdit* jce_CostPrice = nullptr;
    TLevelSpinEdit* se_LevelCurr = nullptr; // general only
    TLevelSpinEdit* se_LevelMin = nullptr;  // general only
    TLevelSpinEdit* se_LevelMax = nullptr;  // general only
    QComboBox* cb_Unit = nullptr;
    QComboBox* cb_Bin = nullptr;
    QComboBox* cb_Supplier = nullptr;
    QComboBox* cb_Status = nullptr;
    QPlainTextEdit* mmo_Notes = nullptr;

protected:
    // Long texts are shown from their start, not scrolled to their end.
    void showEvent(QShowEvent* event) override;

    TStock_AddEditDelete(TStockType type, TMode mode, services::Session& session, QWidget* parent);

    // The class-level entries of both dialogs; D is the dialog class.
    template <class D> static int RunAdd(QWidget* parent, services::Session& session) {
        D dialog(TMode::Add, session, parent);
        dialog.Prepare();
        return dialog.exec();
    }
    template <class D>
    static int RunEdit(const TOrmStock& stock, QWidget* parent, services::Session& session) {
        D dialog(TMode::Update, session, parent);
        dialog.Prepare();
        dialog.setWindowTitle(QStringLiteral("Edit Stock (%1)").arg(stock.ID));
        return dialog.ExecEdit(stock);
    }
    static int RunDelete(const TOrmStock& stock, QWidget* parent, services::Session& session);

    bool BeforeSave(TOrmStock& stock) override;
    std::int64_t CreateRecord(const TOrmStock& stock) override;
    bool UpdateRecord(const TOrmStock& stock) override;
    bool ReadStored(TID id, TOrmStock& stored) override;
    QString RecordNoun() const override { return QStringLiteral("stock item"); }

private:
    void buildForm();
    void bindFields();

    TStockType type_;
    TMode mode_;
};

} // namespace vantorly
