#pragma once
// In-memory bin and supplier services for the tests that must force a failure
// or see the arguments of a call. The two contracts are one design, so one
// store answers both: lists by the active flag, new IDs, reads, updates and
// deletes by ID, the pick-list names; every call is logged, and also into a
// log shared with other fakes when one is given, to show the order of calls
// across services.
#include "Session.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::fakes {

using CallLog = std::vector<std::string>;

template <class R> struct NamedStore {
    std::vector<R> records;
    TRawUtf8DynArray names; // what the pick-list call answers
    bool listOk = true, updateOk = true, deleteOk = true, fetchOk = true;
    std::int64_t createResult = -1; // -1: assign the next ID
    CallLog calls;
    std::shared_ptr<CallLog> sharedCalls; // also logged here when set
    std::vector<bool> listedActiveOnly;
    R lastCreated{}, lastUpdated{}, lastDeleted{};
    std::string lastOldName;
    std::int64_t nextID = 500;

    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    void log(const char* call) {
        calls.push_back(call);
        if (sharedCalls) sharedCalls->push_back(call);
    }
    bool list(const char* call, bool activeOnly, std::vector<R>& data) {
        log(call);
        listedActiveOnly.push_back(activeOnly);
        if (!listOk) return false;
        data.clear();
        for (const R& r : records)
            if (!activeOnly || r.IsActive) data.push_back(r);
        return true;
    }
    std::int64_t create(const char* call, const R& data) {
        log(call);
        lastCreated = data;
        if (createResult >= 0) return createResult;
        R r = data;
        r.ID = nextID++;
        records.push_back(r);
        return r.ID;
    }
    bool update(const char* call, const std::string& oldName, const R& data) {
        log(call);
        lastOldName = oldName;
        lastUpdated = data;
        if (!updateOk) return false;
        for (R& r : records)
            if (r.ID == data.ID) r = data;
        return true;
    }
    bool read(const char* call, std::int64_t id, R& data) {
        log(call);
        for (const R& r : records)
            if (r.ID == id) return data = r, true;
        return false;
    }
    bool erase(const char* call, const R& data) {
        log(call);
        lastDeleted = data;
        if (!deleteOk) return false;
        std::erase_if(records, [&](const R& r) { return r.ID == data.ID; });
        return true;
    }
    bool fetchNames(const char* call, TRawUtf8DynArray& data) {
        log(call);
        if (!fetchOk) return false;
        data = names;
        return true;
    }
};

struct FakeBinService : IBinService, NamedStore<TOrmBin> {
    FakeBinService() = default;
    explicit FakeBinService(std::shared_ptr<CallLog> shared) { sharedCalls = std::move(shared); }
    bool ListBins(bool a, TOrmBinObjArray& d) override { return list("ListBins", a, d); }
    std::int64_t CreateBin(const TOrmBin& d) override { return create("CreateBin", d); }
    bool ReadBin(std::int64_t id, TOrmBin& d) override { return read("ReadBin", id, d); }
    bool UpdateBin(const std::string& old, const TOrmBin& d) override { return update("UpdateBin", old, d); }
    bool DeleteBin(const TOrmBin& d) override { return erase("DeleteBin", d); }
    bool FetchBinNames(TRawUtf8DynArray& d) override { return fetchNames("FetchBinNames", d); }
};

struct FakeSupplierService : ISupplierService, NamedStore<TOrmSupplier> {
    FakeSupplierService() = default;
    explicit FakeSupplierService(std::shared_ptr<CallLog> shared) { sharedCalls = std::move(shared); }
    bool ListSuppliers(bool a, TOrmSupplierObjArray& d) override { return list("ListSuppliers", a, d); }
    std::int64_t CreateSupplier(const TOrmSupplier& d) override { return create("CreateSupplier", d); }
    bool ReadSupplier(std::int64_t id, TOrmSupplier& d) override { return read("ReadSupplier", id, d); }
    bool UpdateSupplier(const std::string& old, const TOrmSupplier& d) override {
        return update("UpdateSupplier", old, d);
    }
    bool DeleteSupplier(const TOrmSupplier& d) override { return erase("DeleteSupplier", d); }
    bool FetchSupplierNames(TRawUtf8DynArray& d) override { return fetchNames("FetchSupplierNames", d); }
};

} // namespace vantorly::fakes
