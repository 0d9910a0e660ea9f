#pragma once
// In-memory bin, supplier and stock services for the tests of the bins and
// suppliers windows and dialogs that must force a failure or see the
// arguments of a call; everything else runs against the reference server.
#include "FakeNamedServices.h"
#include "FakeStockService.h"
#include "Session.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorly::maintfakes {

using fakes::FakeBinService;
using fakes::FakeStockService;
using fakes::FakeSupplierService;
using fakes::NamedStore;

// Puts the fakes into a session (a fresh one, or the program's own for the
// main window) and takes them out again when it goes.
struct FakeMaintServices {
    services::Session& session;
    // Shared with the session, so a test can still read the recorded calls through these pointers
    // after the session lets go of its own.
    std::shared_ptr<FakeBinService> bins = std::make_shared<FakeBinService>();
    std::shared_ptr<FakeSupplierService> suppliers = std::make_shared<FakeSupplierService>();
    std::shared_ptr<FakeStockService> stock = std::make_shared<FakeStockService>();

    explicit FakeMaintServices(services::Session& s) : session(s) {
        session.BinService = bins;
        session.SupplierService = suppliers;
        session.StockService = stock;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
        // Only the usage counts answer.
        bins->fetchOk = suppliers->fetchOk = stock->fetchOk = stock->listOk = false;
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
    // Must stay declared after session: members are built in order and destroyed in reverse, so
    // the session exists before the fakes enter it and is still alive when they are taken out.
    FakeMaintServices fakes{session};
};

inline TOrmBin bin(TID id, std::string name, std::string location = {}, bool active = true) {
    TOrmBin b;
    b.ID = id;
    b.Bin = std::move(name);
    b.Location = std::move(location);
    b.IsActive = active;
    // Differs from the session user "tester", so a test can tell an untouched record from one
    // stamped with the current user.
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
