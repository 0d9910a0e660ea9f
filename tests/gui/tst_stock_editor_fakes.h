#pragma once
// In-memory stock, bin and supplier services for the stock editor tests that
// must force a failure or see exactly what was sent; one call log across the
// three services shows the order of the calls.
#include "FakeNamedServices.h"
#include "Session.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorly::stockfakes {

using fakes::CallLog;
using fakes::FakeBinService;
using fakes::FakeSupplierService;

struct FakeStockService : IStockService {
    explicit FakeStockService(std::shared_ptr<CallLog> log) : calls(std::move(log)) {}
    std::shared_ptr<CallLog> calls;
    TRawUtf8DynArray categories, manufacturers, models;
    bool fetchOk = true, updateOk = true, deleteOk = true;
    std::int64_t createResult = 500;
    std::vector<TOrmStock> created, updated;
    std::vector<TOrmStock> stored; // what ReadStock finds
    std::vector<std::int64_t> deleted;

    bool fetch(const char* name, const TRawUtf8DynArray& from, TRawUtf8DynArray& data) {
        calls->push_back(name);
        if (!fetchOk) return false;
        data = from;
        return true;
    }
    bool refuse(const char* name) {
        calls->push_back(name);
        return false;
    }

    bool ListStock(TStockStatusSet, TStockType, TOrmStockObjArray&) override { return refuse("ListStock"); }
    std::int64_t CreateStock(const TOrmStock& data) override {
        calls->push_back("CreateStock");
        created.push_back(data);
        return createResult;
    }
    bool ReadStock(std::int64_t id, TOrmStock& data) override {
        calls->push_back("ReadStock");
        for (const TOrmStock& s : stored)
            if (s.ID == id) return data = s, true;
        return false;
    }
    bool UpdateStock(const TOrmStock& data) override {
        calls->push_back("UpdateStock");
        updated.push_back(data);
        return updateOk;
    }
    bool DeleteStock(std::int64_t id) override {
        calls->push_back("DeleteStock");
        deleted.push_back(id);
        return deleteOk;
    }
    bool CountBinUsage(const std::string&, std::int64_t&) override { return refuse("CountBinUsage"); }
    bool CountSupplierUsage(const std::string&, std::int64_t&) override {
        return refuse("CountSupplierUsage");
    }
    bool FetchBins(TRawUtf8DynArray&) override { return refuse("FetchBins"); }
    bool FetchCategories(TRawUtf8DynArray& data) override {
        return fetch("FetchCategories", categories, data);
    }
    bool FetchSuppliers(TRawUtf8DynArray&) override { return refuse("FetchSuppliers"); }
    bool FetchManfacturers(TRawUtf8DynArray& data) override {
        return fetch("FetchManfacturers", manufacturers, data);
    }
    bool FetchModelNos(TRawUtf8DynArray& data) override { return fetch("FetchModelNos", models, data); }
    bool FetchUnits(TRawUtf8DynArray&) override { return refuse("FetchUnits"); }
    bool UpdateBins(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateBins");
    }
    bool UpdateSuppliers(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateSuppliers");
    }
    bool UpdateCategories(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateCategories");
    }
    bool UpdateManfacturers(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateManfacturers");
    }
    bool UpdateModelNos(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateModelNos");
    }
    bool UpdateUnits(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateUnits");
    }
    bool UpdateNotes(const TIDDynArray&, const std::string&, const std::string&) override {
        return refuse("UpdateNotes");
    }
    bool FetchField(const std::string&, TRawUtf8DynArray&) override { return refuse("FetchField"); }
    bool UpdateField(const TIDDynArray&, const std::string&, const std::string&,
                     const std::string&) override {
        return refuse("UpdateField");
    }
};

// A session whose stock, bin and supplier handles are the fakes, logged in as "tester".
struct StockFakeSession {
    services::Session session;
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
        stock->categories = {"Cables", "Memory"};
        stock->manufacturers = {"Acme"};
        stock->models = {"HDMI-2M", "AB-1"};
        bins->names = {"A-01", "B-02"};
        suppliers->names = {"Acme Parts", "Cape Components"};
    }
};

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
    s.CreatedBy = "creator";
    s.EditedBy = "creator";
    return s;
}

} // namespace vantorly::stockfakes
