#pragma once
// In-memory document services of the three kinds for the document tests that
// must count fetches or force a failure: documents with their contents, every
// call recorded, each answer switchable to False.
#include "FileCheckSum.h"
#include "Session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorly::fakes {

template <class I, class R> struct FakeDocService : I {
    std::int64_t R::*owner;
    explicit FakeDocService(std::int64_t R::*o) : owner(o) {}

    std::vector<R> docs;
    std::map<TID, std::string> contents;
    TRawUtf8DynArray types{"Manual", "Photo"};
    bool listOk = true, saveOk = true, getOk = true, deleteOk = true, typesOk = true;
    std::vector<std::string> calls;
    std::vector<R> saved;
    std::vector<std::string> savedData;
    std::vector<TID> fetched, deleted;
    TID nextID = 5000;
    // Runs inside SaveDoc and GetDoc (a test looks at the progress dialog there).
    std::function<void()> duringCall;

    bool ListDocs(const TIDDynArray& ids, std::vector<R>& data) override {
        calls.push_back("ListDocs");
        if (!listOk) return false;
        data.clear();
        for (const R& d : docs)
            if (std::find(ids.begin(), ids.end(), d.*owner) != ids.end()) data.push_back(d);
        return true;
    }
    bool SaveDoc(const R& rec, const RawBlob& data) override {
        calls.push_back("SaveDoc");
        if (duringCall) duringCall();
        saved.push_back(rec);
        savedData.push_back(data.bytes);
        if (!saveOk) return false;
        R d = rec;
        d.ID = nextID++;
        docs.push_back(d);
        contents[d.ID] = data.bytes;
        return true;
    }
    bool GetDoc(std::int64_t id, RawBlob& data) override {
        calls.push_back("GetDoc");
        fetched.push_back(id);
        if (duringCall) duringCall();
        if (!getOk || !contents.count(id)) return false;
        data.bytes = contents[id];
        return true;
    }
    bool DeleteDoc(std::int64_t id) override {
        calls.push_back("DeleteDoc");
        deleted.push_back(id);
        if (!deleteOk) return false;
        std::erase_if(docs, [id](const R& d) { return d.ID == id; });
        return true;
    }
    bool FetchDocTypes(TRawUtf8DynArray& data) override {
        calls.push_back("FetchDocTypes");
        if (!typesOk) return false;
        data = types;
        return true;
    }

    // A document of `ownerID` with this content; its checksum is the
    // content's unless one is given.
    R& add(TID id, TID ownerID, std::string fileName, std::string fileExt, std::string content,
           std::optional<std::string> checkSum = std::nullopt) {
        R d;
        d.ID = id;
        d.*owner = ownerID;
        d.FileName = std::move(fileName);
        d.FileExt = std::move(fileExt);
        d.FileSize = std::int64_t(content.size());
        d.CheckSum = checkSum ? *checkSum : CheckSumOf(content).toStdString();
        contents[id] = std::move(content);
        docs.push_back(d);
        return docs.back();
    }
};

using FakeStockDocs = FakeDocService<IStockDocService, TOrmStockDoc>;
using FakeJobDocs = FakeDocService<IJobDocService, TOrmJobDoc>;
using FakeSiteDocs = FakeDocService<ISiteDocService, TOrmSiteDoc>;

// A session whose three document handles are fakes (other handles as the
// test sets them).
struct FakeDocSession {
    services::Session session;
    std::shared_ptr<FakeStockDocs> stock = std::make_shared<FakeStockDocs>(&TOrmStockDoc::StockID);
    std::shared_ptr<FakeJobDocs> jobs = std::make_shared<FakeJobDocs>(&TOrmJobDoc::JobID);
    std::shared_ptr<FakeSiteDocs> sites = std::make_shared<FakeSiteDocs>(&TOrmSiteDoc::SiteID);

    FakeDocSession() {
        session.StockDocService = stock;
        session.JobDocService = jobs;
        session.SiteDocService = sites;
        session.CurrentUser = std::make_unique<TOrmUser>();
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = "User"; // may change records, not users
    }
};

} // namespace vantorly::fakes
