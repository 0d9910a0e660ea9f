#pragma once
// The "General Stock" tab: the stock view over general stock.
#include "Stock.Form.h"

namespace vantorly {

class TGenStockForm : public TStockForm {
    Q_OBJECT
public:
    explicit TGenStockForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    static const TStockViewConfig& ViewSettings();
};

} // namespace vantorly
