/*
 * Builds synthetic stock records and encodes them as the answer text that the codec programs
 * measure. Each record depends only on its index, so equal counts give equal records and runs stay
 * comparable. The encoder adds the records first and the success flag second, the order in which
 * the readers ask for "Data" and "Result".
 */
#include "StockAnswer.h"

#include "Call.h"

namespace vantorly::bench {

TOrmStockObjArray makeStock(std::size_t n) {
    TOrmStockObjArray out(n);
    for (std::size_t i = 0; i < n; ++i) {
        TOrmStock& s = out[i];
        std::string k = std::to_string(100000 + i);
        s.ID = TID(i + 1);
        s.Category = "Category " + std::to_string(i % 40);
        s.ModelNo = "MOD-" + k;
        s.Manufact = "Manufacturer " + std::to_string(i % 90);
        // Only indexes divisible by 3 get a serial number: 0 gives "SN-100000-X", while 1 and 2
        // stay empty.
        s.SerialNo = i % 3 ? "" : "SN-" + k + "-X";
        // The quotation marks make the encoder escape characters and the decoder undo it.
        s.Descr = "Replacement part " + k + " for the workshop, \"fits\" several models";
        s.CostPrice = Currency::fromRaw(std::int64_t(i * 137 % 10000000));
        s.SalePrice = Currency::fromRaw(std::int64_t(i * 211 % 20000000));
        s.LevelCurr = double(i % 50) + 0.5;
        s.LevelMin = double(i % 7);
        s.LevelMax = double(i % 100) * 1.25;
        s.StockUnit = "ea";
        s.Bin = "BIN " + std::to_string(i % 300);
        s.Supplier = "Supplier " + std::to_string(i % 60);
        s.StockType = stGeneral;
        s.Status = TStockStatus(i % 3);
        s.Notes = i % 4 ? "" : "Checked on arrival; keep dry";
        s.CreatedOn = TTimeLog{135836303098 + std::int64_t(i % 1000)};
        s.CreatedBy = "admin";
        s.EditedOn = TTimeLog{136011463260};
        s.EditedBy = "store";
    }
    return out;
}

std::string listStockAnswer(const TOrmStockObjArray& stock) {
    wire::ArrayWriter w{wire::ResultArray{}};
    // Reserves 480 bytes per record, a little above the usual size, so 100 000 records get 48 MB
    // at once instead of repeated growth and copying.
    w.writer().reserve(stock.size() * 480);
    w.add(stock);
    w.add(true);
    return w.finishResult();
}

} // namespace vantorly::bench
