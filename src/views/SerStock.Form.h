#pragma once
// The "Serial Stock" tab: the stock view over serialised stock, with the
// serial number column.
#include "Stock.Form.h"

namespace vantorly {

class TSerStockForm : public TStockForm {
    Q_OBJECT
public:
    explicit TSerStockForm(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    static const TStockViewConfig& ViewSettings();
};

} // namespace vantorly
