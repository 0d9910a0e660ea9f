/*
 * Keeps client records in a vector behind the client service interface and wires that service into
 * a session for tests. Each call logs its name before it looks at its result switch, so refused
 * calls count too. The fake session and its Session share one service object, so a test can flip a
 * switch or inspect the records while the code under test uses them.
 */
#pragma once
// An in-memory client service for the failures the reference server cannot
// be made to produce: each call can be refused, and the calls are counted.
#include "Session.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantorly::fakes {

struct FakeClientService : IClientService {
    TOrmClientObjArray clients;
    bool listOk = true, updateOk = true, deleteOk = true;
    // Any value from 0 up is returned as it stands and nothing is stored.
    std::int64_t createResult = -1; // -1: assign the next ID
    std::vector<std::string> calls;
    std::int64_t nextID = 100;

    bool ListClients(bool activeOnly, TOrmClientObjArray& data) override {
        calls.push_back("ListClients");
        // A refused list leaves the caller's array as it was, since it is cleared only after this
        // check.
        if (!listOk) return false;
        data.clear();
        for (const TOrmClient& c : clients)
            if (c.IsActive || !activeOnly) data.push_back(c);
        return true;
    }
    std::int64_t CreateClient(const TOrmClient& data) override {
        calls.push_back("CreateClient");
        if (createResult >= 0) return createResult;
        clients.push_back(data);
        // The ID goes into the stored copy, not the caller's record: the first new client gets
        // 100, clear of the session's 1 to 3.
        return clients.back().ID = nextID++;
    }
    bool ReadClient(std::int64_t id, TOrmClient& data) override {
        calls.push_back("ReadClient");
        for (const TOrmClient& c : clients)
            if (c.ID == id) return data = c, true;
        return false;
    }
    bool UpdateClient(const TOrmClient& data) override {
        calls.push_back("UpdateClient");
        if (!updateOk) return false;
        for (TOrmClient& c : clients)
            if (c.ID == data.ID) c = data;
        // An ID that matches no record changes nothing and still succeeds.
        return true;
    }
    bool DeleteClient(std::int64_t& id) override {
        calls.push_back("DeleteClient");
        if (!deleteOk) return false;
        std::erase_if(clients, [id](const TOrmClient& c) { return c.ID == id; });
        return true;
    }
    bool FetchClientNames(TRawUtf8DynArray&) override { return false; }
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

inline TOrmClient client(TID id, std::string accNo, std::string first, std::string surname,
                         bool active = true) {
    TOrmClient c;
    c.ID = id;
    c.AccNo = std::move(accNo);
    c.FirstName = std::move(first);
    c.Surname = std::move(surname);
    c.IsActive = active;
    return c;
}

struct FakeClientSession {
    services::Session session;
    std::shared_ptr<FakeClientService> clients = std::make_shared<FakeClientService>();
    FakeClientSession() {
        session.ClientService = clients;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
        // The third client is inactive, so an active-only list gives two records and a full one
        // three.
        clients->clients = {client(1, "C001", "Ann", "Able"), client(2, "C002", "Bob", "Baker"),
                            client(3, "C003", "Cid", "Cole", false)};
    }
};

} // namespace vantorly::fakes
