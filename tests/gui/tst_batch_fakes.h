#pragma once
// Services for the batch-edit and add-to-job tests that must force a
// refusal or see exactly what a dialog sends: stock that answers FetchField
// and records UpdateField, bins and suppliers with names, and job lines that
// record CreateJobItem. The stock view's own calls come from the stock fakes.
#include "Session.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::fakes {

struct BatchStockService : FakeStockService {
    std::map<std::string, TRawUtf8DynArray> values; // FetchField's answer by field
    bool fetchOk = true, updateFieldOk = true;
    std::vector<std::string> fetched;
    struct Update {
        TIDDynArray ids;
        std::string field, value, user;
    };
    std::vector<Update> updates;

    bool FetchField(const std::string& field, TRawUtf8DynArray& data) override {
        fetched.push_back(field);
        if (!fetchOk) return false;
        data = values[field];
        return true;
    }
    bool UpdateField(const TIDDynArray& ids, const std::string& field, const std::string& value,
                     const std::string& user) override {
        updates.push_back({ids, field, value, user});
        return updateFieldOk;
    }
};

struct BookingJobItemService : FakeJobItemService {
    bool createOk = true;
    std::vector<TOrmJobItem> created;
    bool CreateJobItem(const TOrmJobItem& data) override {
        created.push_back(data);
        return createOk;
    }
};

// The stock session of the view tests with the batch and booking fakes added.
struct BatchSession : FakeStockSession {
    std::shared_ptr<BatchStockService> batch = std::make_shared<BatchStockService>();
    std::shared_ptr<FakeJobService> jobs = std::make_shared<FakeJobService>();
    std::shared_ptr<BookingJobItemService> lines = std::make_shared<BookingJobItemService>();

    BatchSession() {
        stock = batch; // the view lists from the same fake
        session.StockService = batch;
        bins->fetchOk = suppliers->fetchOk = true; // the pick lists get the names
        session.JobService = jobs;
        session.JobItemService = lines;
    }
};

} // namespace vantorly::fakes
