#pragma once
// In-memory stock, bin and supplier services for the stock editor tests that
// must force a failure or see exactly what was sent; one call log across the
// three services shows the order of the calls.
#include "FakeNamedServices.h"
#include "FakeStockService.h"
#include "Session.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorly::stockfakes {

using fakes::CallLog;
using fakes::FakeBinService;
using fakes::FakeStockService;
using fakes::FakeSupplierService;

// A session whose stock, bin and supplier handles are the fakes, logged in as "tester".
struct StockFakeSession {
    services::Session session;
    // Must stay declared above the three services: members are initialised in declaration order,
    // and each service copies this pointer when it is built.
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    std::shared_ptr<FakeStockService> stock = std::make_shared<FakeStockService>(calls);
    std::shared_ptr<FakeBinService> bins = std::make_shared<FakeBinService>(calls);
    std::shared_ptr<FakeSupplierService> suppliers = std::make_shared<FakeSupplierService>(calls);

    StockFakeSession() {
        session.StockService = stock;
        session.BinService = bins;
        session.SupplierService = suppliers;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
        stock->listOk = stock->countOk = false;
        stock->createResult = 500;
        stock->categories = {"Cables", "Memory"};
        stock->manufacturers = {"Acme"};
        stock->models = {"HDMI-2M", "AB-1"};
        bins->names = {"A-01", "B-02"};
        suppliers->names = {"Acme Parts", "Cape Components"};
    }
};

// Category, bin and supplier are names that StockFakeSession offers, so the item fits its lists.
// The model is up to the caller and matches only if it is "HDMI-2M" or "AB-1".
inline TOrmStock stockItem(TID id, std::string model, TStockType type = stGeneral) {
    TOrmStock s;
    s.ID = id;
    s.ModelNo = std::move(model);
    s.StockType = type;
    s.Category = "Cables";
    s.Descr = "item " + std::to_string(id);
    s.StockUnit = "Each";
    s.Bin = "A-01";
    s.Supplier = "Acme Parts";
    // Differs from the session's user "tester", so a test can tell whether a name was kept or
    // overwritten.
    s.CreatedBy = "creator";
    s.EditedBy = "creator";
    return s;
}

} // namespace vantorly::stockfakes
