/*
 * Answers the job, document, item and user services of a session from plain vectors, so a view can
 * be driven without a server. A test fills the vectors, clears an Ok flag where it wants a
 * refusal, works the form, and then reads back what was recorded. Where a call is recorded, that
 * happens before its flag is looked at, so a refused call still counts. A refused listing leaves
 * the caller's output as it was. FakeSession ties the four fakes to one session, and the small
 * builders below it make the records to seed them with.
 */
#pragma once
// In-memory services for the view and editor tests that must force a
// failure or count the calls; everything else runs against the real server.
#include "Session.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vantorly::fakes {

// Holds the jobs a test seeds and keeps the name of every call in order, so a test can check which
// calls were made, how many and in what sequence. The flags are read at call time and can be
// changed between two actions of one test.
struct FakeJobService : IJobService {
    TOrmJobObjArray jobs;
    TRawUtf8DynArray faults;
    bool listOk = true, updateOk = true, deleteOk = true, stepOk = true, faultsOk = true;
    std::int64_t createResult = -1; // -1: assign the next ID
    std::vector<std::string> calls;
    std::vector<TJobStatusSet> listedSets;
    TOrmJob lastCreated, lastUpdated;
    std::string lastUsr;
    std::int64_t lastID = 0, nextID = 1000;

    bool ListJobsByStatus(TJobStatusSet set, TOrmJobObjArray& data) override {
        calls.push_back("ListJobsByStatus");
        listedSets.push_back(set);
        if (!listOk) return false;
        data.clear();
        for (const TOrmJob& j : jobs)
            if (set.contains(j.JobStatus)) data.push_back(j);
        return true;
    }
    bool ListJobs(bool, TOrmJobObjArray&) override {
        calls.push_back("ListJobs");
        return false;
    }
    void ListJobsJSON(bool, RawJson&) override { calls.push_back("ListJobsJSON"); }
    // Keeps the record as it was sent, before an ID is set. With a createResult of 0 or more that
    // number is returned and no job is added; otherwise the first job added gets ID 1000, the next
    // 1001.
    std::int64_t CreateJob(const TOrmJob& data) override {
        calls.push_back("CreateJob");
        lastCreated = data;
        if (createResult >= 0) return createResult;
        TOrmJob j = data;
        j.ID = nextID++;
        jobs.push_back(j);
        return j.ID;
    }
    // The job as held (a refused update leaves it as it was); false when there is none.
    bool ReadJob(std::int64_t id, TOrmJob& data) override {
        calls.push_back("ReadJob");
        for (const TOrmJob& j : jobs)
            if (j.ID == id) return data = j, true;
        return false;
    }
    // Replaces the whole record with the same ID. An ID that is not held still gives true and adds
    // nothing, so a test must look at jobs or lastUpdated to see what happened.
    bool UpdateJob(const TOrmJob& data) override {
        calls.push_back("UpdateJob");
        lastUpdated = data;
        if (!updateOk) return false;
        for (TOrmJob& j : jobs)
            if (j.ID == data.ID) j = data;
        return true;
    }
    // Gives true even when no job has the ID; only deleteOk makes it fail.
    bool DeleteJob(std::int64_t id) override {
        calls.push_back("DeleteJob");
        lastID = id;
        if (!deleteOk) return false;
        std::erase_if(jobs, [id](const TOrmJob& j) { return j.ID == id; });
        return true;
    }
    // Shared body of the four workflow calls: it records the call, the ID and the user, then sets
    // the new status. The status the job had is not checked, so an active job can go straight to
    // finalised. A refused step leaves the status alone, and an unknown ID still gives true.
    bool step(const char* name, std::int64_t id, const std::string& usr, TJobStatus to) {
        calls.push_back(name);
        lastID = id;
        lastUsr = usr;
        if (!stepOk) return false;
        for (TOrmJob& j : jobs)
            if (j.ID == id) j.JobStatus = to;
        return true;
    }
    bool StartJob(std::int64_t id, const std::string& u) override {
        return step("StartJob", id, u, jsActive);
    }
    bool FinishJob(std::int64_t id, const std::string& u) override {
        return step("FinishJob", id, u, jsCompleted);
    }
    bool InvoiceJob(std::int64_t id, const std::string& u) override {
        return step("InvoiceJob", id, u, jsInvoiced);
    }
    bool FinaliseJob(std::int64_t id, const std::string& u) override {
        return step("FinaliseJob", id, u, jsFinalised);
    }
    bool ListFaults(TRawUtf8DynArray& data) override {
        calls.push_back("ListFaults");
        if (!faultsOk) return false;
        data = faults;
        return true;
    }
};

// Listing is the only part that works; the other document calls refuse without being recorded.
struct FakeJobDocService : IJobDocService {
    TOrmJobDocObjArray docs;
    bool listOk = true;
    std::vector<TIDDynArray> askedFor;
    int calls = 0;
    // Keeps the documents whose JobID is among the IDs asked for, in seeded order. An empty ID
    // list matches none, so the answer is then an empty list and true.
    bool ListDocs(const TIDDynArray& ids, TOrmJobDocObjArray& data) override {
        ++calls;
        askedFor.push_back(ids);
        if (!listOk) return false;
        data.clear();
        for (const TOrmJobDoc& d : docs)
            if (std::find(ids.begin(), ids.end(), d.JobID) != ids.end()) data.push_back(d);
        return true;
    }
    bool SaveDoc(const TOrmJobDoc&, const RawBlob&) override { return false; }
    bool GetDoc(std::int64_t, RawBlob&) override { return false; }
    bool DeleteDoc(std::int64_t) override { return false; }
    bool FetchDocTypes(TRawUtf8DynArray&) override { return false; }
};

struct FakeJobItemService : IJobItemService {
    TOrmJobItemObjArray items;
    bool listOk = true, returnOk = true;
    std::vector<TIDDynArray> askedFor;
    int calls = 0;
    std::vector<TOrmJobItem> returned;
    bool ListJobItems(const TIDDynArray& ids, TOrmJobItemObjArray& data) override {
        ++calls;
        askedFor.push_back(ids);
        if (!listOk) return false;
        data.clear();
        for (const TOrmJobItem& i : items)
            if (std::find(ids.begin(), ids.end(), i.JobID) != ids.end()) data.push_back(i);
        return true;
    }
    bool CreateJobItem(const TOrmJobItem&) override { return false; }
    bool ReadJobItem(std::int64_t, TOrmJobItem&) override { return false; }
    bool UpdateJobItem(const TOrmJobItem&) override { return false; }
    bool DeleteJobItem(std::int64_t&) override { return false; }
    // Removes the item on success, so that the next listing no longer has it; a refusal keeps it.
    // The record is noted in both cases.
    bool ReturnJobItem(const TOrmJobItem& data) override {
        returned.push_back(data);
        if (!returnOk) return false;
        std::erase_if(items, [&](const TOrmJobItem& i) { return i.ID == data.ID; });
        return true;
    }
};

// Serves the technician names alone and records nothing.
struct FakeUserService : IUserService {
    TRawUtf8DynArray techs;
    bool techsOk = true;
    bool ListUsers(bool, TOrmUserObjArray&) override { return false; }
    std::int64_t CreateUser(TOrmUser&) override { return 0; }
    bool ReadUser(std::int64_t, TOrmUser&) override { return false; }
    bool UpdateUser(TOrmUser&) override { return false; }
    bool DeleteUser(std::int64_t) override { return false; }
    bool ListTechs(TRawUtf8DynArray& data) override {
        if (!techsOk) return false;
        data = techs;
        return true;
    }
    bool ChangePassword(TID, const std::string&) override { return false; }
    bool GetUser(const std::string&, const std::string&, TOrmUser&) override { return false; }
};

// A session whose job, document, item and user handles are the fakes.
struct FakeSession {
    services::Session session;
    // Each fake is held here by its own type as well as in the session, so a test can change flags
    // and read counts after a form has been built on the session.
    std::shared_ptr<FakeJobService> jobs = std::make_shared<FakeJobService>();
    std::shared_ptr<FakeJobDocService> docs = std::make_shared<FakeJobDocService>();
    std::shared_ptr<FakeJobItemService> items = std::make_shared<FakeJobItemService>();
    std::shared_ptr<FakeUserService> users = std::make_shared<FakeUserService>();

    FakeSession() {
        session.JobService = jobs;
        session.JobDocService = docs;
        session.JobItemService = items;
        session.UserService = users;
        // The session owns its user, and a test may change the role through it later, as long as
        // it then has the form apply the role again.
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
    }
};

// Builds a job whose account number follows from its ID: job 2 gets ACC2. Fields not set here keep
// their defaults, the dates among them.
inline TOrmJob job(TID id, TJobStatus status, std::string fault = {}, std::string notes = {}) {
    TOrmJob j;
    j.ID = id;
    j.JobStatus = status;
    j.AccNo = "ACC" + std::to_string(id);
    j.FaultDescr = std::move(fault);
    j.Notes = std::move(notes);
    return j;
}

// The price is given in raw currency units of a ten-thousandth, so 50000 stands for 5.00 and 100
// for 0.01.
inline TOrmJobItem item(TID id, TID jobID, double quantity, std::int64_t priceRaw) {
    TOrmJobItem i;
    i.ID = id;
    i.JobID = jobID;
    i.Quantity = quantity;
    i.SalePrice = Currency::fromRaw(priceRaw);
    i.Description = "item " + std::to_string(id);
    return i;
}

inline TOrmJobDoc doc(TID id, TID jobID, std::string name) {
    TOrmJobDoc d;
    d.ID = id;
    d.JobID = jobID;
    d.FileName = std::move(name);
    return d;
}

// A double click as the desktop delivers it: press, release, double click,
// release (QTest::mouseDClick leaves out the first release, and an item view
// then takes the double click for the start of a drag).
inline void DoubleClick(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(w, Qt::LeftButton, mods, at);
    // Built by hand because it must come between two releases. sendEvent delivers it on the spot,
    // so an event on the stack will do.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, mods);
    QApplication::sendEvent(w, &e);
    QTest::mouseRelease(w, Qt::LeftButton, mods, at);
}

} // namespace vantorly::fakes
