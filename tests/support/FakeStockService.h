#pragma once
// An in-memory stock service for the tests that must force a failure or see
// exactly what was sent: lists of the items by status and type, the calls of
// the stock editor (create, read, update, delete, the pick lists), the usage
// counts of bins and suppliers; a flag per kind of call says whether it
// succeeds. Every call is logged (in a log that may be shared with other
// fakes, to show the order of calls across services); the calls no test is
// about are refused.
#include "FakeNamedServices.h"
#include "Session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::fakes {

struct FakeStockService : IStockService {
    using Ids = TIDDynArray;
    using Str = std::string;
    using Texts = TRawUtf8DynArray;

    FakeStockService() = default;
    explicit FakeStockService(std::shared_ptr<CallLog> log) : calls(std::move(log)) {}
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();

    TOrmStockObjArray stock;  // what ListStock lists (of both types); updates and deletes change it
    TOrmStockObjArray stored; // what ReadStock finds
    Texts categories, manufacturers, models;
    std::map<Str, std::int64_t> binUsage, supplierUsage;
    bool listOk = true, updateOk = true, deleteOk = true, fetchOk = true, countOk = true;
    std::int64_t createResult = 0;

    struct ListCall {
        TStockStatusSet set;
        TStockType type;
    };
    std::vector<ListCall> listCalls;
    std::vector<TOrmStock> created, updated;
    std::vector<TID> deleted;
    std::vector<Str> countedNames;

    bool ListStock(TStockStatusSet set, TStockType type, TOrmStockObjArray& data) override {
        calls->push_back("ListStock");
        listCalls.push_back({set, type});
        if (!listOk) return false;
        data.clear();
        for (const TOrmStock& s : stock)
            if (set.contains(s.Status) && (type == stAll || s.StockType == type)) data.push_back(s);
        return true;
    }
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
        if (!updateOk) return false;
        for (TOrmStock& s : stock)
            if (s.ID == data.ID) s = data;
        return true;
    }
    bool DeleteStock(std::int64_t id) override {
        calls->push_back("DeleteStock");
        deleted.push_back(id);
        if (!deleteOk) return false;
        std::erase_if(stock, [id](const TOrmStock& s) { return s.ID == id; });
        return true;
    }
    bool CountBinUsage(const Str& name, std::int64_t& count) override {
        return countIn("CountBinUsage", binUsage, name, count);
    }
    bool CountSupplierUsage(const Str& name, std::int64_t& count) override {
        return countIn("CountSupplierUsage", supplierUsage, name, count);
    }
    bool FetchCategories(Texts& data) override { return fetch("FetchCategories", categories, data); }
    bool FetchManfacturers(Texts& data) override { return fetch("FetchManfacturers", manufacturers, data); }
    bool FetchModelNos(Texts& data) override { return fetch("FetchModelNos", models, data); }

    bool FetchBins(Texts&) override { return refuse("FetchBins"); }
    bool FetchSuppliers(Texts&) override { return refuse("FetchSuppliers"); }
    bool FetchUnits(Texts&) override { return refuse("FetchUnits"); }
    bool UpdateBins(const Ids&, const Str&, const Str&) override { return refuse("UpdateBins"); }
    bool UpdateSuppliers(const Ids&, const Str&, const Str&) override { return refuse("UpdateSuppliers"); }
    bool UpdateCategories(const Ids&, const Str&, const Str&) override { return refuse("UpdateCategories"); }
    bool UpdateManfacturers(const Ids&, const Str&, const Str&) override {
        return refuse("UpdateManfacturers");
    }
    bool UpdateModelNos(const Ids&, const Str&, const Str&) override { return refuse("UpdateModelNos"); }
    bool UpdateUnits(const Ids&, const Str&, const Str&) override { return refuse("UpdateUnits"); }
    bool UpdateNotes(const Ids&, const Str&, const Str&) override { return refuse("UpdateNotes"); }
    bool FetchField(const Str&, Texts&) override { return refuse("FetchField"); }
    bool UpdateField(const Ids&, const Str&, const Str&, const Str&) override {
        return refuse("UpdateField");
    }

private:
    bool refuse(const char* call) {
        calls->push_back(call);
        return false;
    }
    bool fetch(const char* call, const Texts& from, Texts& data) {
        calls->push_back(call);
        if (!fetchOk) return false;
        data = from;
        return true;
    }
    bool countIn(const char* call, const std::map<Str, std::int64_t>& usage, const Str& name,
                 std::int64_t& count) {
        calls->push_back(call);
        countedNames.push_back(name);
        if (!countOk) return false;
        const auto it = usage.find(name);
        count = it == usage.end() ? 0 : it->second;
        return true;
    }
};

} // namespace vantorly::fakes
