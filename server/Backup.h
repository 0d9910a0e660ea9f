#pragma once
// Backups of a SQLite database while the server runs, and putting one back in
// place with the server stopped (see README.md, "Backups").
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace vantorly::server {

// A consistent copy of the database `db` (in use or not) at `target`, made in
// one read transaction of SQLite's online backup: every call committed before
// it began is in the copy, none after. The copy is written under a temporary
// name, checked (integrity, schema version), synced and only then renamed, so
// `target` is either the whole checked copy or as it was. Throws
// std::runtime_error; a PostgreSQL URL is refused with a pointer to pg_dump.
void backupDatabase(const std::string& db, const std::string& target);

// The name of the copy made on a given (local) day: vantorly-YYYY-MM-DD.db.
std::string datedBackupName(std::time_t when);

struct FolderBackup {
    std::string file;                 // the new copy
    std::vector<std::string> removed; // older copies beyond the number kept
};
// A copy into `folder` (made when missing) named by the day, then only the
// `keep` newest dated copies there are kept. A failed copy removes nothing.
FolderBackup backupIntoFolder(const std::string& db, const std::string& folder, std::size_t keep,
                              std::time_t now);

// Checks `backup` (a SQLite file that passes the integrity check, of a schema
// version this program knows) and puts a copy of it in place of `db`; the
// database it replaces is kept beside it under the name returned
// (DB.replaced-YYYYMMDD-HHMMSS; empty when there was none). Refuses, changing
// nothing, when the database is open in another process (a running server).
std::string restoreDatabase(const std::string& db, const std::string& backup, std::time_t now);

} // namespace vantorly::server

namespace vantorly::server {

struct Options;
// --backup FILE|FOLDER/ and --restore FILE as the program runs them: a
// message a line on standard output, the exit code returned; errors throw.
// A FOLDER is an existing folder or a path that ends in "/".
int runBackup(const Options& o);
int runRestore(const Options& o);

} // namespace vantorly::server
