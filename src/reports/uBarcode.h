#pragma once
// Code 128 symbols for printing (the job number a counter scanner reads),
// encoded by libzint.
#include "uReportDocument.h"

#include <QByteArray>
#include <QString>

namespace vantorly::reports {

// The Code 128 symbol of `data` (printable ASCII), with quiet zones of ten
// modules at both sides. Throws std::invalid_argument with the encoder's
// reason when the data cannot be encoded.
TBarcodeSymbol Code128(const QByteArray& data);

} // namespace vantorly::reports
