#pragma once
// The "General Stock" tab: the stock view over general stock, with the
// "At or Below Minimum" switch and the reorder report.
#include "Stock.Form.h"

namespace vantorly {

class TGenStockForm : public TStockForm {
    Q_OBJECT
public:
    explicit TGenStockForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    static const TStockViewConfig& ViewSettings();

    // The text filter, and with "At or Below Minimum" on only the items the
    // low-stock rule lists.
    void ApplyFilter(const std::string& upperText) override;

    void act_StockLowOnlyExecute();
    void act_ReorderReportExecute();

    QAction* act_StockLowOnly = nullptr; // "At or Below Minimum", checkable
    QAction* act_ReorderReport = nullptr;

private:
    services::Session& session_;
};

} // namespace vantorly
