#pragma once
// In-memory bin, supplier and stock services for the tests of the bins and
// suppliers windows and dialogs that must force a failure or see the
// arguments of a call; everything else runs against the reference server.
#include "Session.h"
#include "tst_refusing_stock.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::maintfakes {

// The rules of both services over one record type: lists by the active
// flag, new IDs, updates and deletes by ID; every call and its arguments kept.
template <class R> struct NamedStore {
    std::vector<R> records;
    bool listOk = true, updateOk = true, deleteOk = true;
    std::int64_t createResult = -1; // -1: assign the next ID
    std::vector<std::string> calls;
    std::vector<bool> listedActiveOnly;
    R lastCreated{}, lastUpdated{}, lastDeleted{};
    std::string lastOldName;
    std::int64_t nextID = 500;

    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    bool list(const char* call, bool activeOnly, std::vector<R>& data) {
        calls.push_back(call);
        listedActiveOnly.push_back(activeOnly);
        if (!listOk) return false;
        data.clear();
        for (const R& r : records)
            if (!activeOnly || r.IsActive) data.push_back(r);
        return true;
    }
    std::int64_t create(const char* call, const R& data) {
        calls.push_back(call);
        lastCreated = data;
        if (createResult >= 0) return createResult;
        R r = data;
        r.ID = nextID++;
        records.push_back(r);
        return r.ID;
    }
    bool update(const char* call, const std::string& oldName, const R& data) {
        calls.push_back(call);
        lastOldName = oldName;
        lastUpdated = data;
        if (!updateOk) return false;
        for (R& r : records)
            if (r.ID == data.ID) r = data;
        return true;
    }
    bool read(const char* call, std::int64_t id, R& data) {
        calls.push_back(call);
        for (const R& r : records)
            if (r.ID == id) return data = r, true;
        return false;
    }
    bool erase(const char* call, const R& data) {
        calls.push_back(call);
        lastDeleted = data;
        if (!deleteOk) return false;
        std::erase_if(records, [&](const R& r) { return r.ID == data.ID; });
        return true;
    }
};

struct FakeBinService : IBinService, NamedStore<TOrmBin> {
    bool ListBins(bool a, TOrmBinObjArray& d) override { return list("ListBins", a, d); }
    std::int64_t CreateBin(const TOrmBin& d) override { return create("CreateBin", d); }
    bool ReadBin(std::int64_t id, TOrmBin& d) override { return read("ReadBin", id, d); }
    bool UpdateBin(const std::string& old, const TOrmBin& d) override { return update("UpdateBin", old, d); }
    bool DeleteBin(const TOrmBin& d) override { return erase("DeleteBin", d); }
    bool FetchBinNames(TRawUtf8DynArray&) override { return false; }
};

struct FakeSupplierService : ISupplierService, NamedStore<TOrmSupplier> {
    bool ListSuppliers(bool a, TOrmSupplierObjArray& d) override { return list("ListSuppliers", a, d); }
    std::int64_t CreateSupplier(const TOrmSupplier& d) override { return create("CreateSupplier", d); }
    bool ReadSupplier(std::int64_t id, TOrmSupplier& d) override { return read("ReadSupplier", id, d); }
    bool UpdateSupplier(const std::string& old, const TOrmSupplier& d) override {
        return update("UpdateSupplier", old, d);
    }
    bool DeleteSupplier(const TOrmSupplier& d) override { return erase("DeleteSupplier", d); }
    bool FetchSupplierNames(TRawUtf8DynArray&) override { return false; }
};

// Only the usage counts; every other call answers false.
struct FakeStockService : fakes::RefusingStockService {
    std::map<std::string, std::int64_t> binUsage, supplierUsage;
    bool countOk = true;
    std::vector<std::string> countedNames;

    bool CountBinUsage(const std::string& name, std::int64_t& count) override {
        return countIn(binUsage, name, count);
    }
    bool CountSupplierUsage(const std::string& name, std::int64_t& count) override {
        return countIn(supplierUsage, name, count);
    }

private:
    bool countIn(const std::map<std::string, std::int64_t>& usage, const std::string& name,
                 std::int64_t& count) {
        countedNames.push_back(name);
        if (!countOk) return false;
        const auto it = usage.find(name);
        count = it == usage.end() ? 0 : it->second;
        return true;
    }
};

// Puts the fakes into a session (a fresh one, or the program's own for the
// main window) and takes them out again when it goes.
struct FakeMaintServices {
    services::Session& session;
    std::shared_ptr<FakeBinService> bins = std::make_shared<FakeBinService>();
    std::shared_ptr<FakeSupplierService> suppliers = std::make_shared<FakeSupplierService>();
    std::shared_ptr<FakeStockService> stock = std::make_shared<FakeStockService>();

    explicit FakeMaintServices(services::Session& s) : session(s) {
        session.BinService = bins;
        session.SupplierService = suppliers;
        session.StockService = stock;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
    }
    ~FakeMaintServices() {
        session.BinService.reset();
        session.SupplierService.reset();
        session.StockService.reset();
        session.CurrentUser.reset();
    }
    FakeMaintServices(const FakeMaintServices&) = delete;
    FakeMaintServices& operator=(const FakeMaintServices&) = delete;
};

struct FakeMaintSession {
    services::Session session;
    FakeMaintServices fakes{session};
};

inline TOrmBin bin(TID id, std::string name, std::string location = {}, bool active = true) {
    TOrmBin b;
    b.ID = id;
    b.Bin = std::move(name);
    b.Location = std::move(location);
    b.IsActive = active;
    b.CreatedBy = b.EditedBy = "maker";
    return b;
}

inline TOrmSupplier supplier(TID id, std::string name, std::string notes = {}, bool active = true) {
    TOrmSupplier s;
    s.ID = id;
    s.Name = std::move(name);
    s.Notes = std::move(notes);
    s.IsActive = active;
    s.CreatedBy = s.EditedBy = "maker";
    return s;
}

} // namespace vantorly::maintfakes
