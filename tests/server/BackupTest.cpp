// Backups of a running server's SQLite database and their restore: the copy
// taken while clients write passes the integrity check and holds every call
// answered before it began; the daily folder keeps its newest copies; a
// restore refuses a damaged file, a newer schema and a database in use, and
// keeps the database it replaces.
#include "Backup.h"
#include "ServerFixture.h"
#include "ServerProgram.h"
#include "Store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;
namespace fs = std::filesystem;

namespace {

// Runs the real server program and its command-line backup and restore against a SQLite file in a
// fresh temporary folder, then judges the result by exit code, message text and the files left
// behind. The fixture owns the folder, the database path and the running server. Most tests begin
// with demoBackup, which starts the server to fill the database, stops it and copies the file; the
// first test instead backs up under load. The query helper opens database files directly with
// SQLite, so the checks do not rely on the server's own reading of them.
constexpr const char* Password = "Backup-Test-Pass-1";

// The first column of every row of a query on a database file.
std::vector<std::string> query(const fs::path& file, const std::string& sql,
                               int flags = SQLITE_OPEN_READWRITE) {
    // Failures come back as rows rather than exceptions, so a comparison with an expected list
    // such as {"ok"} fails and prints SQLite's message. The default flags lack SQLITE_OPEN_CREATE,
    // so a missing file gives "cannot open" instead of a new empty database.
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return {"cannot open"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // The text pointer is null for an SQL NULL, which becomes an empty string here. It is
            // valid just until the next step, hence the copy into rows.
            const unsigned char* t = sqlite3_column_text(st, 0);
            rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    // The statement must be finalized before the close, because sqlite3_close refuses a connection
    // with a live statement. After a failed prepare st is null, and finalizing null is harmless.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::string contentOf(const fs::path& file) {
    // Binary mode keeps the bytes unchanged, as the result is used for a byte-for-byte comparison
    // of a database before and after a refused restore.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds what the tests share: db always lies inside dir, and server is empty until startServer
// runs. A skip in SetUp keeps the test body from running, but TearDown still runs, so it has to
// cope with a null server and an empty dir.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
        dir = freshTempDir("backup");
        db = (dir / "vantorly.db").string();
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(dir);
    }
    // The server on `db` with the demo data; its port.
    int startServer() {
        // Port 0 leaves the choice of a free port to the system, so the real number is known just
        // from waitUntilListening. Callers treat a result above 0 as success. A test that starts
        // the server twice calls stopServer in between, so that one process at a time has db open.
        server = ServerProgram::start({"--db", db, "--port", "0", "--demo", "--drain-seconds", "0"},
                                      {{"VANTORLY_ADMIN_PASSWORD", Password}});
        return server->waitUntilListening();
    }
    void stopServer() {
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait(), 0) << server->err;
    }
    // A copy of the demo database, made with the server stopped.
    fs::path demoBackup() {
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a path. The copy is made by calling backupDatabase in the test
        // process, not through the program.
        EXPECT_GT(startServer(), 0);
        stopServer();
        const fs::path copy = dir / "copy.db";
        server::backupDatabase(db, copy.string());
        return copy;
    }
    fs::path dir;
    std::string db;
    std::unique_ptr<ServerProgram> server;
};

} // namespace

TEST_F(BackupTest, ACopyTakenWhileClientsWriteHoldsEveryAnsweredCall) {
    const int port = startServer();
    ASSERT_GT(port, 0) << server->err;

    // Writers create jobs until told to stop; each ID is recorded once its
    // call has been answered.
    constexpr int Writers = 4;
    // Guards answered, which four writers append to while the main thread counts and copies it.
    // The two atomics need no lock.
    std::mutex mutex;
    std::vector<TID> answered;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        // w is captured by value because the loop changes it while earlier threads are running.
        // Each thread opens its own connection, and problems are counted in failures and checked
        // after the join; an exception that left the thread would end the whole test program.
        writers.emplace_back([&, w] {
            try {
                Remotes api(port);
                if (!api.transport->authenticate("admin", digestOf(Password))) {
                    ++failures;
                    return;
                }
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                // Three limits end a writer: the stop flag, 20000 jobs and 60 seconds. The last
                // two keep the test finite if the main thread never gets to set stop, and the 60
                // seconds outlast the 30 the main thread waits for its load.
                for (int i = 0; !stop && i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
                    TOrmJob j;
                    j.FaultDescr = "writer " + std::to_string(w) + " job " + std::to_string(i);
                    j.Notes = std::string(2000, char('a' + w)); // pages to copy
                    const TID id = api.job.CreateJob(j);
                    if (id <= 0) {
                        ++failures;
                        continue;
                    }
                    std::lock_guard lock(mutex);
                    answered.push_back(id);
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    auto answeredCount = [&] {
        std::lock_guard lock(mutex);
        return answered.size();
    };
    const auto waitFor = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answeredCount() < 2000 && std::chrono::steady_clock::now() < waitFor)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::vector<TID> before;
    {
        std::lock_guard lock(mutex);
        // The snapshot is taken before the backup program starts, so each ID in it belongs to a
        // call already answered and has to be in the copy. Later IDs may or may not be there.
        before = answered;
    }
    const fs::path copy = dir / "backup.db";
    const ProgramResult backup = runServerProgram({"--db", db, "--backup", copy.string()});
    // Counted before stop is set, so a value above 0 means calls were answered between the
    // snapshot and the end of the backup. The subtraction cannot wrap, since answered never
    // shrinks.
    const std::size_t duringAndAfter = answeredCount() - before.size();
    stop = true;
    for (auto& t : writers)
        t.join();
    // No ASSERT may stand between the start of the threads and their join: it would leave the
    // function, and destroying a joinable std::thread terminates the process. The backup's exit
    // code is therefore checked afterwards.
    stopServer();

    ASSERT_EQ(backup.code, 0) << backup.err;
    EXPECT_EQ(failures.load(), 0);
    ASSERT_GE(before.size(), 2000u) << "the writers were too slow to load the server";
    EXPECT_GT(duringAndAfter, 0u) << "the writers went on while the copy was taken";
    EXPECT_NE(backup.out.find("written to " + copy.string()), std::string::npos) << backup.out;

    EXPECT_EQ(query(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // The journal mode is stored in the file, so "delete" shows that the copy is not in WAL mode
    // and needs no -wal file beside it.
    EXPECT_EQ(query(copy, "PRAGMA journal_mode"), std::vector<std::string>{"delete"})
        << "a file that stands alone";
    EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
    std::set<TID> copied;
    for (const std::string& id : query(copy, "SELECT ID FROM Job"))
        copied.insert(std::stoll(id));
    std::size_t missing = 0;
    for (TID id : before)
        missing += !copied.count(id);
    EXPECT_EQ(missing, 0u) << "answered before the backup began but not in it";
    // The copy is whole: the server's own file, read after the stop, holds everything the copy holds.
    EXPECT_LE(copied.size(), query(db, "SELECT ID FROM Job").size());
}

TEST_F(BackupTest, TheFolderKeepsTheNewestDatedCopies) {
    const fs::path copy = demoBackup();
    const fs::path folder = dir / "backups";
    fs::create_directories(folder);
    // Copies of twenty earlier days, and files that are not dated copies.
    std::tm day{};
    day.tm_year = 2031 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 1;
    day.tm_hour = 3;
    // A value of -1 lets mktime work out daylight saving itself. Three in the morning leaves room
    // for the later now + 3600, which is four o'clock on the same day.
    day.tm_isdst = -1;
    for (int i = 0; i < 20; ++i) {
        std::tm d = day;
        // Runs from 1 January for i = 0 to 20 January for i = 19.
        d.tm_mday += i;
        std::ofstream(folder / server::datedBackupName(std::mktime(&d))) << "old";
    }
    // None of these is a dated copy, though the last begins with a complete dated name. It has to
    // survive even though the real copy of 2 January is removed.
    for (const char* other : {"notes.txt", "vantorly-latest.db", "vantorly-2031-01-02.db.keep"})
        std::ofstream(folder / other) << "mine";

    std::tm today = day;
    today.tm_mday = 25;
    const std::time_t now = std::mktime(&today);
    const server::FolderBackup made = server::backupIntoFolder(copy.string(), folder.string(), 3, now);
    EXPECT_EQ(made.file, (folder / "vantorly-2031-01-25.db").string());
    // Twenty old copies and the new one make 21; keeping 3 removes 18, the days 1 to 18, and
    // leaves the 19th, 20th and 25th.
    EXPECT_EQ(made.removed.size(), 18u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"vantorly-2031-01-19.db", "vantorly-2031-01-20.db",
                                           "vantorly-2031-01-25.db", "notes.txt", "vantorly-latest.db",
                                           "vantorly-2031-01-02.db.keep"}));
    EXPECT_EQ(query(made.file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // A second copy the same day replaces that day's copy.
    EXPECT_NO_THROW(server::backupIntoFolder(copy.string(), folder.string(), 3, now + 3600));
    EXPECT_EQ(query(made.file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // A copy that fails (here: of a damaged database) leaves every older copy
    // alone, leaves no half copy and fails the program.
    const fs::path broken = dir / "broken.db";
    std::ofstream(broken) << std::string(8192, 'x');
    const auto before = left;
    // Keeping just 1 makes a wrong clean-up visible: pruning after the failed copy would take at
    // least two of the three dated files, and the folder listing would differ.
    const ProgramResult r =
        runServerProgram({"--db", broken.string(), "--backup", folder.string() + "/", "--backup-keep", "1"});
    EXPECT_EQ(r.code, 1);
    left.clear();
    for (const auto& e : fs::directory_iterator(folder))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, before);
}

TEST_F(BackupTest, CommandLineRefusals) {
    const fs::path copy = demoBackup();
    struct C {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    // The message is a fragment looked for in the error output, so each case proves its own reason
    // for refusal and not merely exit code 1. demoBackup has stopped the server, so a database in
    // use cannot be the cause.
    const std::vector<C> cases = {
        {"PostgreSQL",
         {"--db", "postgresql://vantorly@localhost/vantorly", "--backup", (dir / "x.db").string()},
         "pg_dump"},
        {"PostgreSQL restore",
         {"--db", "postgresql://vantorly@localhost/vantorly", "--restore", copy.string()},
         "pg_restore"},
        {"no database",
         {"--db", (dir / "none.db").string(), "--backup", (dir / "x.db").string()},
         "no database"},
        {"over an existing file", {"--db", db, "--backup", copy.string()}, "exists already"},
        {"over the database itself", {"--db", db, "--backup", db}, "exists already"},
        {"restore of the database itself", {"--db", db, "--restore", db}, "the database itself"},
        {"restore of nothing", {"--db", db, "--restore", (dir / "none.db").string()}, "no backup file"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runServerProgram(c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(BackupTest, RestoreRefusesWhatItCannotUseAndChangesNothing) {
    const fs::path good = demoBackup();
    // SQLite numbers pages from 1, and rootpage is where the Job table's tree begins. The damage
    // below therefore hits a page in use.
    const std::string rootPage = query(good, "SELECT rootpage FROM sqlite_master WHERE name='Job'").at(0);

    struct C {
        const char* what;
        // Turns a fresh good copy into the bad file for its case, in place and under the same
        // path.
        std::function<void(const fs::path&)> spoil;
        std::string message;
    };
    const std::vector<C> cases = {
        {"a damaged page",
         [&](const fs::path& f) {
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             // Page n starts at (n - 1) * 4096, so root page 5 would be hit from byte 16484. The
             // 3000 bytes end at offset 3100 of the page and stay inside it, leaving the file
             // header and the other pages intact.
             io.seekp(std::streamoff(std::stoll(rootPage) - 1) * 4096 + 100);
             io << std::string(3000, '\xA5');
         },
         "damaged"},
        {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, "damaged"},
        {"not a database", [](const fs::path& f) { std::ofstream(f) << std::string(10000, 'z'); },
         "file is not a database"},
        {"a newer schema",
         [](const fs::path& f) {
             query(f,
                   "UPDATE SchemaVersion SET Version = " + std::to_string(server::Store::SchemaVersion + 1));
         },
         "newer than this server's"},
        {"another program's database",
         [](const fs::path& f) {
             // The good copy has to go first, so that the new database holds nothing but the Notes
             // table. It is a valid SQLite file, which makes the missing tables the reason for
             // refusal.
             fs::remove(f);
             query(f, "CREATE TABLE Notes(x)", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         },
         "not a Vantorly database"},
    };
    const std::string original = contentOf(db);
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "spoilt.db";
        // copy_file throws when the target exists, so the previous case's file is removed first;
        // on the first round there is nothing to remove.
        fs::remove(file);
        fs::copy_file(good, file);
        c.spoil(file);
        const ProgramResult r = runServerProgram({"--db", db, "--restore", file.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(contentOf(db), original) << "the database was touched";
        // Looks for files named after the database with a further dot suffix, such as a
        // replaced-database copy. The database's own name has no dot after "db" and does not
        // match.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find("vantorly.db."), std::string::npos)
                << "left behind: " << e.path();
    }
}

TEST_F(BackupTest, RestorePutsTheCopyInPlaceAndKeepsTheReplacedDatabase) {
    const fs::path copy = demoBackup();
    const std::size_t jobsInCopy = query(copy, "SELECT ID FROM Job").size();

    // A job made after the backup: in the database that is replaced, not in the copy.
    int port = startServer();
    ASSERT_GT(port, 0);
    {
        // The inner block closes the client connection before the restore attempts. The job is
        // created through the server, so it reaches the database after the copy was made.
        Remotes api(port);
        ASSERT_TRUE(api.transport->authenticate("admin", digestOf(Password)));
        TOrmJob j;
        j.FaultDescr = "after the backup";
        ASSERT_GT(api.job.CreateJob(j), 0);
    }
    // Not while the server has it open.
    const ProgramResult busy = runServerProgram({"--db", db, "--restore", copy.string()});
    EXPECT_EQ(busy.code, 1);
    EXPECT_NE(busy.err.find("in use"), std::string::npos) << busy.err;
    stopServer();

    const ProgramResult r = runServerProgram({"--db", db, "--restore", copy.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<fs::path> replaced;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("vantorly.db.replaced-", 0) == 0) replaced.push_back(e.path());
    // Exactly one also shows that the attempt refused as "in use" did not set the database aside.
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_NE(r.out.find(replaced[0].string()), std::string::npos) << r.out;
    EXPECT_EQ(query(replaced[0], "SELECT count(*) FROM Job WHERE FaultDescr = 'after the backup'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(query(db, "SELECT count(*) FROM Job WHERE FaultDescr = 'after the backup'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(query(db, "SELECT ID FROM Job").size(), jobsInCopy);

    // The server runs on the restored database and its users log in.
    port = startServer();
    ASSERT_GT(port, 0) << server->err;
    Remotes api(port);
    EXPECT_TRUE(api.transport->authenticate("admin", digestOf(Password)));
    TOrmJobObjArray jobs;
    ASSERT_TRUE(api.job.ListJobsByStatus(TJobStatusSet::all(), jobs));
    // The server was started with the demo option again, so an equal count also shows that the
    // restart added no second set of jobs to the restored database.
    EXPECT_EQ(jobs.size(), jobsInCopy);
}
