#pragma once
// In-memory stock and stock document services for the stock view tests that
// must force a failure or count the calls.
#include "FakeNamedServices.h"
#include "FakeStockService.h"
#include "Session.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::fakes {

struct FakeStockDocService : IStockDocService {
    TOrmStockDocObjArray docs;
    bool listOk = true;
    // One entry per call, holding the whole list of IDs asked for, so its size is the number of
    // calls and not of IDs.
    std::vector<TIDDynArray> askedFor;

    bool ListDocs(const TIDDynArray& ids, TOrmStockDocObjArray& data) override {
        askedFor.push_back(ids);
        if (!listOk) return false;
        data.clear();
        for (const TOrmStockDoc& d : docs)
            if (std::find(ids.begin(), ids.end(), d.StockID) != ids.end()) data.push_back(d);
        return true;
    }
    bool SaveDoc(const TOrmStockDoc&, const RawBlob&) override { return false; }
    bool GetDoc(std::int64_t, RawBlob&) override { return false; }
    bool DeleteDoc(std::int64_t) override { return false; }
    bool FetchDocTypes(TRawUtf8DynArray&) override { return false; }
};

// A session whose stock, stock document, bin and supplier handles are the fakes.
struct FakeStockSession {
    services::Session session;
    std::shared_ptr<FakeStockService> stock = std::make_shared<FakeStockService>();
    std::shared_ptr<FakeStockDocService> docs = std::make_shared<FakeStockDocService>();
    std::shared_ptr<FakeBinService> bins = std::make_shared<FakeBinService>();
    std::shared_ptr<FakeSupplierService> suppliers = std::make_shared<FakeSupplierService>();

    FakeStockSession() {
        session.StockService = stock;
        session.StockDocService = docs;
        // The stock dialogs fill their pick lists from these; the lists stay empty.
        bins->listOk = suppliers->listOk = bins->fetchOk = suppliers->fetchOk = false;
        stock->fetchOk = stock->countOk = false;
        session.BinService = bins;
        session.SupplierService = suppliers;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
    }
    // Calls of either service so far.
    std::size_t calls() const { return stock->listCalls.size() + docs->askedFor.size(); }
};

// Every value that a test doesn't pass is derived from the ID or the minimum, so records can be
// told apart. With ID 7 and minimum 2 the item gets maximum 12, model "M7", raw prices 100007 and
// 50007, and the description "item 7" if none is given.
inline TOrmStock stockItem(TID id, TStockType type, double level, double min, TStockStatus status = ssActive,
                           std::string descr = {}) {
    TOrmStock s;
    s.ID = id;
    s.StockType = type;
    s.Status = status;
    s.LevelCurr = level;
    s.LevelMin = min;
    s.LevelMax = min + 10;
    s.Descr = descr.empty() ? "item " + std::to_string(id) : std::move(descr);
    s.StockUnit = "ea";
    s.ModelNo = "M" + std::to_string(id);
    s.SalePrice = Currency::fromRaw(100000 + id);
    s.CostPrice = Currency::fromRaw(50000 + id);
    return s;
}

inline TOrmStockDoc stockDoc(TID id, TID stockID, std::string name) {
    TOrmStockDoc d;
    d.ID = id;
    d.StockID = stockID;
    d.FileName = std::move(name);
    return d;
}

} // namespace vantorly::fakes
