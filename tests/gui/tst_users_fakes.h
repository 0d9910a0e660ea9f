/*
 * The user and login-log services answer from vectors that the test fills, keep the arguments of
 * the calls they act out, and refuse when a flag or a queued answer says so. FakeConfirmation
 * works from a queue in the same way. FakeUserSession puts the three into one Session with a
 * signed-in user, and its shared pointers stay open to the test, which sets answers before an
 * action and reads the recorded arguments after it.
 */
#pragma once
// In-memory user and login-log services for the tests of the users windows
// and dialogs that must force a refusal or count the calls; everything else
// runs against the reference server.
#include "Session.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::fakes {

struct FakeUsers : IUserService {
    TOrmUserObjArray users;
    bool listOk = true;
    // Answers of ChangePassword in turn; true once they run out.
    std::deque<bool> changeAnswers;
    // One entry for each ListUsers call, refused ones included, so the size is also the number of
    // calls.
    std::vector<bool> listedActiveOnly;
    std::vector<std::pair<TID, std::string>> passwordChanges;

    bool ListUsers(bool activeOnly, TOrmUserObjArray& data) override {
        listedActiveOnly.push_back(activeOnly);
        if (!listOk) return false;
        data.clear();
        for (const TOrmUser& u : users)
            if (!activeOnly || u.IsActive) data.push_back(u);
        return true;
    }
    std::int64_t CreateUser(TOrmUser&) override { return 0; }
    bool ReadUser(std::int64_t, TOrmUser&) override { return false; }
    bool UpdateUser(TOrmUser&) override { return false; }
    bool DeleteUser(std::int64_t) override { return false; }
    bool ListTechs(TRawUtf8DynArray&) override { return false; }
    // Keeps the change before it picks the answer, so a refused one is recorded too. With
    // changeAnswers {false} the first call is refused and the second, which finds the queue empty,
    // succeeds. The stored users stay as they are.
    bool ChangePassword(TID id, const std::string& digest) override {
        passwordChanges.emplace_back(id, digest);
        if (changeAnswers.empty()) return true;
        const bool answer = changeAnswers.front();
        changeAnswers.pop_front();
        return answer;
    }
    bool GetUser(const std::string&, const std::string&, TOrmUser&) override { return false; }
};

struct FakeUserLogs : IUserLogsService {
    TOrmUserLogsObjArray logs;
    bool listOk = true, deleteOk = true;
    std::vector<std::int64_t> askedLimits;
    std::vector<TIDDynArray> deleted;

    bool ListUserLogs(std::int64_t limit, TOrmUserLogsObjArray& data) override {
        askedLimits.push_back(limit);
        if (!listOk) return false;
        // Cuts the limit down to what is stored: of 3 entries a limit of 10 gives all 3, a limit
        // of 2 the first 2. Only the upper end is bounded, so the limit has to be 0 or more.
        data.assign(logs.begin(), logs.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(logs)));
        return true;
    }
    std::int64_t CreateEntry(TOrmUserLogs&) override { return 0; }
    bool DeleteUserLogs(const TIDDynArray& ids) override {
        deleted.push_back(ids);
        if (!deleteOk) return false;
        // Takes the entries out of the store, so a later ListUserLogs no longer gives them. IDs
        // that match nothing are passed over and the answer is still true.
        std::erase_if(logs, [&](const TOrmUserLogs& l) {
            return std::find(ids.begin(), ids.end(), l.ID) != ids.end();
        });
        return true;
    }
};

// The confirmation of the current password: answers in turn, true once they
// run out; the digests it was sent.
struct FakeConfirmation : services::IPasswordConfirmation {
    std::deque<bool> answers;
    std::vector<std::string> digests;
    bool ConfirmPassword(const std::string& digest) override {
        digests.push_back(digest);
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A session with the fakes, logged in as `role`.
struct FakeUserSession {
    services::Session session;
    std::shared_ptr<FakeUsers> users = std::make_shared<FakeUsers>();
    std::shared_ptr<FakeUserLogs> logs = std::make_shared<FakeUserLogs>();
    std::shared_ptr<FakeConfirmation> confirmation = std::make_shared<FakeConfirmation>();

    explicit FakeUserSession(const std::string& role = "Administrator") {
        session.UserService = users;
        session.UserLogsService = logs;
        session.PasswordConfirmation = confirmation;
        session.CurrentUser = std::make_unique<TOrmUser>();
        // A record made with user() needs this ID to stand for the signed-in user.
        session.CurrentUser->ID = 7;
        session.CurrentUser->UserName = "tester";
        session.CurrentUser->Role = role;
    }
};

inline TOrmUser user(TID id, std::string name, std::string role, bool active = true) {
    TOrmUser u;
    u.ID = id;
    // Copied, not moved, because the next line still reads name.
    u.UserName = name;
    u.Name = "Name of " + name;
    u.Surname = "Surname";
    u.Role = std::move(role);
    u.IsActive = active;
    return u;
}

inline TOrmUserLogs logEntry(TID id, std::string userName) {
    TOrmUserLogs l;
    l.ID = id;
    l.UserName = std::move(userName);
    l.ClientVer = "1.0.0.0";
    return l;
}

} // namespace vantorly::fakes
