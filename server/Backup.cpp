/*
 * Backs up and restores a SQLite database file. Both ways go through checkedCopy, which copies the
 * pages to a temporary name, checks the copy, syncs it and only then renames it into place, so a
 * failed run leaves no half-written file under the final name. A backup goes to a new file or,
 * under the day's name, into a folder that is then thinned out. A restore makes its checked copy
 * first, then makes sure nobody uses the database, moves the old one aside and puts the copy in
 * its place.
 */
#include "Backup.h"

#include "Options.h"
#include "Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantorly::server {

namespace fs = std::filesystem;

namespace {

// Owns one SQLite connection and closes it at the end of its scope. Copying is ruled out, as two
// owners would close the same handle twice.
class Database {
public:
    Database(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still leaves a handle, which holds the message and must be
            // closed here: the destructor does not run when the constructor throws.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
        // Result codes now carry details in their upper bits, so callers compare rc & 0xff.
        // SQLITE_BUSY_SNAPSHOT, for one, is 517, and 517 & 0xff is 5, plain SQLITE_BUSY.
        sqlite3_extended_result_codes(db_, 1);
        // A locked database is waited for up to 10 seconds; takeOver sets this back to 0 for its
        // own connection.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    // The SQLite result code; the message in `error`.
    int tryExec(const char* sql, std::string& error) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        // SQLite allocates the message, so it is freed with sqlite3_free, which accepts null as
        // well.
        if (rc != SQLITE_OK) error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return rc;
    }
    void exec(const char* sql, const std::string& what) {
        std::string error;
        if (tryExec(sql, error) != SQLITE_OK) throw std::runtime_error(what + ": " + error);
    }
    // The first column of each row, as text.
    std::vector<std::string> column(const char* sql, const std::string& what) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(what + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // A NULL value gives a null pointer, which std::string must not be built from; it
            // becomes an empty text.
            const unsigned char* text = sqlite3_column_text(st, 0);
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        // SQLITE_DONE is the only good end of the loop. The message is fetched before the
        // statement is finalized, and thrown after it, so that the statement is released either
        // way.
        std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (!error.empty()) throw std::runtime_error(what + ": " + error);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

// Every page of `from` into `to`, in one step: one read transaction of the
// source, which writers of other connections do not disturb (WAL).
void copyPages(Database& from, Database& to, const std::string& what) {
    // The destination comes first in this call, and its connection is also the one that holds the
    // error.
    sqlite3_backup* b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!b) throw std::runtime_error(what + ": " + sqlite3_errmsg(to.handle()));
    int rc;
    // A step of -1 copies all pages that remain. A busy or locked database is tried again after
    // 100 ms, with at most 101 steps and 100 pauses, so about 10 seconds of pauses; after that the
    // busy code falls through to the last throw.
    for (int tries = 0;; ++tries) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
        if (tries == 100) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Finished before the result is judged, so that the backup object is released on the failing
    // paths too.
    sqlite3_backup_finish(b);
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        throw std::runtime_error(what + ": it is damaged (" + sqlite3_errstr(rc) + ")");
    if (rc != SQLITE_DONE) throw std::runtime_error(what + ": " + sqlite3_errstr(rc));
}

// A copy must pass SQLite's integrity check and be a database of a schema
// this program can open.
int checkCopy(Database& copy, const std::string& name) {
    // A sound database answers with the single row "ok"; otherwise the rows describe problems, and
    // the first goes into the message.
    std::vector<std::string> problems = copy.column("PRAGMA integrity_check", name + " is damaged");
    if (problems.empty() || problems.front() != "ok")
        throw std::runtime_error(name +
                                 " is damaged: " + (problems.empty() ? "no answer" : problems.front()));
    std::vector<std::string> tables =
        copy.column("SELECT name FROM sqlite_master WHERE type='table' AND name='SchemaVersion'", name);
    if (tables.empty())
        throw std::runtime_error(name + " is not a Vantorly database (it has no schema version)");
    std::vector<std::string> version = copy.column("SELECT \"Version\" FROM \"SchemaVersion\"", name);
    // No row, several rows or a text that is no number all give 0 and are refused below. An older
    // version from 1 up passes; only a newer one than this server knows is turned away.
    const int v = version.size() == 1 ? std::atoi(version.front().c_str()) : 0;
    if (v < 1) throw std::runtime_error(name + " has no valid schema version");
    if (v > Store::SchemaVersion)
        throw std::runtime_error(name + " has schema version " + std::to_string(v) +
                                 ", newer than this server's " + std::to_string(Store::SchemaVersion) +
                                 "; use the newer vantorly-server");
    return v;
}

// Serves files and folders alike; syncing a folder makes a rename inside it last through a power
// failure.
void syncPath(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    int rc = ::fsync(fd);
    // Kept at once, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0) throw std::runtime_error("cannot sync " + path.string() + ": " + std::strerror(err));
}

// A bare "shop.db" has an empty parent path, which cannot be opened; it stands for the current
// folder.
fs::path folderOf(const fs::path& file) {
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// `source` copied, checked and synced at `target` under a temporary name,
// which is then renamed over `target`.
void checkedCopy(const std::string& source, int sourceFlags, const std::string& target) {
    // Beside the target, so that the rename stays within one file system and replaces the target
    // in one step. What an interrupted run left there is removed first, or SQLite would open it as
    // an existing database.
    const std::string partial = target + ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    try {
        {
            // The inner block closes both connections before the file is synced and renamed.
            Database from(source, sourceFlags);
            Database to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(from, to, "cannot copy " + source);
            // The copy stands alone: no write-ahead log beside it.
            to.exec("PRAGMA journal_mode=DELETE", "cannot finish " + partial);
            checkCopy(to, source);
        }
        // The order matters: the contents reach the disk before the name does, and the folder is
        // synced last to keep the new name. After a crash the target is either as it was or the
        // whole copy.
        syncPath(partial, O_RDONLY);
        fs::rename(partial, target);
        syncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        fs::remove(partial, ignored);
        throw;
    }
}

// A '0' in the pattern stands for any digit, and other characters must match exactly.
// "vantorly-2031-04-09.db" passes, while the same name with ".partial" fails by its length. Month
// and day are not checked for range.
bool isDatedName(const std::string& name) {
    static const std::string pattern = "vantorly-0000-00-00.db";
    if (name.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (pattern[i] == '0' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != pattern[i])
            return false;
    return true;
}

// The result must fit in 64 bytes with its closing zero; the longer of the two formats used here
// gives 22 characters.
std::string localStamp(std::time_t when, const char* format) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

void refusePostgres(const std::string& db, const char* option, const char* tool) {
    if (isPostgresUrl(db))
        throw std::runtime_error(std::string(option) + " is for a SQLite database; for PostgreSQL use " +
                                 tool);
}

// Makes sure no other process has the database open, then folds its
// write-ahead log into the file, so that the file alone is the database.
// A database too damaged to read is left as it is.
void takeOver(const std::string& db) {
    Database d(db, SQLITE_OPEN_READWRITE);
    // No waiting here: a server that has the database open should be reported at once.
    sqlite3_busy_timeout(d.handle(), 0);
    std::string error;
    int rc = d.tryExec("PRAGMA locking_mode=EXCLUSIVE", error);
    // Exclusive locking takes effect at the next access, so this transaction is what really asks
    // for the lock. It also finds an idle connection in WAL mode, since that keeps a shared lock
    // on the file.
    if (rc == SQLITE_OK) rc = d.tryExec("BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; COMMIT", error);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw std::runtime_error("the database " + db +
                                 " is in use (a server running on it?); stop the server first, then restore");
    // Leaving WAL mode writes the log back into the file and removes it. After any other error
    // this is skipped and the function returns normally, so a damaged database can still be
    // replaced.
    if (rc == SQLITE_OK) d.tryExec("PRAGMA journal_mode=DELETE", error);
}

} // namespace

void backupDatabase(const std::string& db, const std::string& target) {
    refusePostgres(db, "--backup", "pg_dump");
    if (!fs::is_regular_file(db)) throw std::runtime_error("no database at " + db);
    // Needed because the rename at the end of checkedCopy would replace an existing file without
    // asking.
    if (fs::exists(target)) throw std::runtime_error(target + " exists already; name a new file");
    checkedCopy(db, SQLITE_OPEN_READWRITE, target);
}

std::string datedBackupName(std::time_t when) { return localStamp(when, "vantorly-%Y-%m-%d.db"); }

FolderBackup backupIntoFolder(const std::string& db, const std::string& folder, std::size_t keep,
                              std::time_t now) {
    refusePostgres(db, "--backup", "pg_dump");
    if (!fs::is_regular_file(db)) throw std::runtime_error("no database at " + db);
    fs::create_directories(folder);
    FolderBackup result;
    // A second backup on the same day has the same name and replaces the first, once its own copy
    // has passed the checks.
    result.file = (fs::path(folder) / datedBackupName(now)).string();
    checkedCopy(db, SQLITE_OPEN_READWRITE, result.file);
    // Newest first by the date in the name; today's copy is kept whatever
    // other names a clock set wrong once left there.
    std::vector<std::string> dated;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && isDatedName(name) && e.path() != fs::path(result.file))
            dated.push_back(e.path().string());
    }
    // The paths share the folder and the date is written year first with leading zeros, so the
    // order of the texts is the order of the dates.
    std::sort(dated.begin(), dated.end(), std::greater<>());
    // Today's copy is not in the list but counts as one of those kept. With keep 3 and four older
    // ones, i starts at 2: two older copies stay and two go. A keep of 0 works like 1.
    for (std::size_t i = keep > 0 ? keep - 1 : 0; i < dated.size(); ++i) {
        fs::remove(dated[i]);
        result.removed.push_back(dated[i]);
    }
    return result;
}

std::string restoreDatabase(const std::string& db, const std::string& backup, std::time_t now) {
    refusePostgres(db, "--restore", "pg_restore");
    if (!fs::is_regular_file(backup)) throw std::runtime_error("no backup file at " + backup);
    // Compares the files themselves and not the spelling of the paths, so a link to the database
    // is caught too.
    if (fs::exists(db) && fs::equivalent(db, backup))
        throw std::runtime_error(backup + " is the database itself");
    const std::string restoring = db + ".restoring";
    std::error_code ignored;
    try {
        // Checked as a copy before anything of the database is touched.
        checkedCopy(backup, SQLITE_OPEN_READONLY, restoring);
        // Stays empty when there was no database before; runRestore then leaves out the words
        // about the replaced one.
        std::string replaced;
        struct stat old {};
        // The mask 07777 below drops the file type from the mode and leaves the permissions:
        // 0100640 becomes 0640.
        if (::stat(db.c_str(), &old) == 0) {
            takeOver(db);
            // The restored file is the server's as the replaced one was.
            ::chmod(restoring.c_str(), old.st_mode & 07777);
            // Only root may hand a file to another owner; for any other user this is skipped and
            // the file stays theirs.
            if (::geteuid() == 0 && ::chown(restoring.c_str(), old.st_uid, old.st_gid) != 0)
                throw std::runtime_error("cannot give " + restoring + " the owner of " + db + ": " +
                                         std::strerror(errno));
            replaced = db + ".replaced-" + localStamp(now, "%Y%m%d-%H%M%S");
            // A rename would silently replace an earlier file of the same second.
            if (fs::exists(replaced)) throw std::runtime_error(replaced + " exists already");
            fs::rename(db, replaced);
            // A log a damaged database could not fold in stays with it.
            if (fs::exists(db + "-wal")) fs::rename(db + "-wal", replaced + "-wal");
            // This index into the log belongs to the old database, and SQLite builds a new one
            // when it needs it. That it may be missing is no error.
            fs::remove(db + "-shm", ignored);
        }
        fs::rename(restoring, db);
        syncPath(folderOf(db), O_RDONLY | O_DIRECTORY);
        return replaced;
    } catch (...) {
        // Removes the copy when a later step fails; when checkedCopy itself fails it has already
        // removed its own partial file.
        fs::remove(restoring, ignored);
        throw;
    }
}

int runBackup(const Options& o) {
    const std::string& to = o.backupTo;
    const std::string& db = o.server.dbPath;
    // A closing slash means a folder even if it does not exist yet, as backupIntoFolder creates
    // it. Without the slash, a path that does not exist is taken as the name of the backup file.
    if (fs::is_directory(to) || to.back() == '/') {
        FolderBackup made = backupIntoFolder(db, to, o.backupKeep, std::time(nullptr));
        std::cout << "vantorly-server: backup of " << db << " written to " << made.file << std::endl;
        for (const std::string& old : made.removed)
            std::cout << "vantorly-server: removed the older backup " << old << std::endl;
    } else {
        backupDatabase(db, to);
        std::cout << "vantorly-server: backup of " << db << " written to " << to << std::endl;
    }
    return 0;
}

int runRestore(const Options& o) {
    const std::string replaced = restoreDatabase(o.server.dbPath, o.restoreFrom, std::time(nullptr));
    std::cout << "vantorly-server: " << o.restoreFrom << " restored to " << o.server.dbPath;
    if (!replaced.empty()) std::cout << "; the database it replaced is " << replaced;
    std::cout << std::endl;
    return 0;
}

} // namespace vantorly::server
