/*
 * Turns a list of argument strings into one Options value, or throws with a message that names
 * what is wrong. parseOptions builds the value in layers: applyOptions walks a list from left to
 * right and writes each setting straight into the struct it is handed, so it can run over a struct
 * that already holds settings. Each value is checked alone during that walk. Rules that tie
 * options to one another wait until all layers are in, because an option may still be followed by
 * the one it needs or excludes.
 */
#include "Options.h"

#include "ConfigFile.h"

#include <charconv>
#include <stdexcept>

namespace vantorly::server {

namespace {
// Reads text as a decimal number within min and max, both included. The option name serves only
// the message: "80a" for --port gives "--port needs a whole number from 0 to 65535, not "80a"".
// Callers cast the result to narrower types without another check, so the range they pass must fit
// the target type.
long long number(const std::string& option, const std::string& text, long long min, long long max) {
    long long v = 0;
    // from_chars skips no white space, accepts no leading plus sign and ignores the locale. It
    // stops at the first character that does not fit and reports where.
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text and a number too big for long long show up in ec. Trailing characters show up
    // only in ptr: "80a" parses as 80 with ptr at the "a", so without the ptr test it would pass
    // as 80.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || v < min || v > max)
        throw std::invalid_argument(option + " needs a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", not \"" + text + "\"");
    return v;
}
} // namespace

// The defaults and limits in this text are typed by hand, not taken from the structs. The 14 for
// --backup-keep, for one, also stands in Options::backupKeep, so both have to change together.
std::string usageText() {
    return "usage: vantorly-server --db FILE|URL [--listen ADDR] [--port N] [--demo] [--bulk N]\n"
           "                       [--password-file FILE] [--max-doc-mib N] [--workers N]\n"
           "                       [--io-threads N] [--max-connections-per-address N]\n"
           "                       [--allow-origin ORIGIN]... [--host-name NAME]...\n"
           "                       [--tls-cert FILE --tls-key FILE]\n"
           "                       [--no-auth] [--session-idle SECONDS] [--password-memory-mib N]\n"
           "                       [--drain-seconds N]\n"
           "       vantorly-server --copy-from FILE.db --db postgresql://USER@HOST[:PORT]/DBNAME\n"
           "       vantorly-server --db FILE --set-password USER      (the password on standard input)\n"
           "       vantorly-server --db FILE --backup FILE|FOLDER [--backup-keep N]\n"
           "       vantorly-server --db FILE --restore FILE            (with the server stopped)\n"
           "  --config FILE         read settings from FILE first: one \"option = value\" a line\n"
           "                        (\"true\" for a switch); the command line wins\n"
           "  --db FILE             SQLite database (created with its schema when missing)\n"
           "  --db URL              PostgreSQL database postgresql://USER@HOST[:PORT]/DBNAME; the\n"
           "                        password comes from ~/.pgpass or PGPASSFILE, never the URL\n"
           "  --copy-from FILE.db   copy a SQLite database into the empty --db, check the row\n"
           "                        counts and end\n"
           "  --listen ADDR         address to listen on (default 127.0.0.1)\n"
           "  --port N              port (default 22222; 0 picks a free one)\n"
           "  --demo                fill an empty database with demo data\n"
           "  --bulk N              add N stock items, N jobs and 3N job lines, N/10 sites\n"
           "                        with N site lines and one document each\n"
           "  --password-file FILE  first line: the password of the first administrator\n"
           "                        (and of every demo user); or set VANTORLY_ADMIN_PASSWORD\n"
           "  --max-doc-mib N       largest document content accepted (default 256)\n"
           "  --workers N           threads that run calls, i.e. calls at once (default 64)\n"
           "  --io-threads N        threads that hold and read the connections (default one per\n"
           "                        processor core, 2 to 16)\n"
           "  --max-connections-per-address N\n"
           "                        connections from one peer address at once (default 64)\n"
           "  --allow-origin ORIGIN a browser page origin (https://host[:port]) whose requests\n"
           "                        are served; without it, any request with an Origin is refused\n"
           "  --host-name NAME      a name clients use for this server, besides its addresses\n"
           "                        and localhost (a request naming another Host is refused)\n"
           "  --tls-cert FILE       PEM certificate (chain); with --tls-key: HTTPS only\n"
           "  --tls-key FILE        PEM private key of the certificate\n"
           "  --no-auth             answer every call without a session or role check, as\n"
           "                        framework clients expect (only for a trusted network)\n"
           "  --session-idle N      a session unused for N seconds ends (default 43200 = 12 h)\n"
           "  --password-memory-mib N\n"
           "                        memory for the password checks running at once, 64 MiB\n"
           "                        each (default 512; at most one check per processor core)\n"
           "  --drain-seconds N     on SIGTERM, answer the health check with 503 and serve on\n"
           "                        for N seconds before stopping (default 5; 0: stop at once)\n"
           "  --set-password USER   set the password of USER (on a new database: of the first\n"
           "                        administrator, \"admin\") from the first line of standard input\n"
           "  --backup FILE         copy the SQLite database while it is in use, check the copy\n"
           "  --backup FOLDER       the same into FOLDER/vantorly-YYYY-MM-DD.db, keeping the\n"
           "                        newest --backup-keep copies there (default 14)\n"
           "  --restore FILE        check a backup and put it in place of the --db file, keeping\n"
           "                        the replaced one beside it (its name plus .replaced-DATE-TIME)\n";
}

// When an option throws, the ones before it have already been written to o, so a caller that
// catches the exception holds a partly changed struct.
void applyOptions(Options& o, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i onto the option's value, and the loop's own increment then moves past it. Each
        // call consumes one argument, so a branch calls it once and rereads the stored field for
        // its checks. The name a was bound before the step and still refers to the option in
        // messages.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--db") {
            o.server.dbPath = value();
        } else if (a == "--copy-from") {
            o.copyFrom = value();
            // Refused here because parseOptions takes an empty string to mean that the option was
            // not given. The same holds for --backup, --restore, --set-password and the two TLS
            // files.
            if (o.copyFrom.empty()) throw std::invalid_argument("--copy-from needs a file");
        } else if (a == "--listen") {
            o.server.listen = value();
            if (o.server.listen.empty()) throw std::invalid_argument("--listen needs an address");
        } else if (a == "--port") {
            o.server.port = int(number(a, value(), 0, 65535));
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--bulk") {
            o.bulk = std::size_t(number(a, value(), 0, 10000000));
        } else if (a == "--password-file") {
            o.passwordFile = value();
        } else if (a == "--max-doc-mib") {
            // The shift turns MiB into bytes: 256 becomes 268435456.
            o.server.maxDocumentBytes = std::size_t(number(a, value(), 1, 900)) << 20;
        } else if (a == "--workers") {
            o.server.workers = std::size_t(number(a, value(), 1, 4096));
        } else if (a == "--io-threads") {
            o.server.ioThreads = std::size_t(number(a, value(), 1, 64));
        } else if (a == "--max-connections-per-address") {
            o.server.maxConnectionsPerAddress = std::size_t(number(a, value(), 1, 100000));
        } else if (a == "--allow-origin") {
            // Origins and host names are appended, so a repeated option adds an entry where the
            // other options replace their value.
            o.server.allowedOrigins.push_back(value());
        } else if (a == "--host-name") {
            o.server.hostNames.push_back(value());
        } else if (a == "--tls-cert") {
            o.server.tlsCertFile = value();
            if (o.server.tlsCertFile.empty()) throw std::invalid_argument("--tls-cert needs a file");
        } else if (a == "--tls-key") {
            o.server.tlsKeyFile = value();
            if (o.server.tlsKeyFile.empty()) throw std::invalid_argument("--tls-key needs a file");
        } else if (a == "--no-auth") {
            o.server.auth.required = false;
        } else if (a == "--session-idle") {
            o.server.auth.idle = std::chrono::seconds(number(a, value(), 1, 366LL * 24 * 3600));
        } else if (a == "--drain-seconds") {
            o.server.drain = std::chrono::seconds(number(a, value(), 0, 3600));
        } else if (a == "--password-memory-mib") {
            // By the 64 MiB a check that the usage text gives, the lower limit leaves room for one
            // check and 512 for eight.
            o.server.passwordCheckBytes = std::size_t(number(a, value(), 64, 1 << 20)) << 20;
        } else if (a == "--help" || a == "-h") {
            // Ends the walk at once: a bad option after --help goes unreported, while one before
            // it has already thrown.
            o.help = true;
            return;
        } else if (a == "--backup") {
            o.backupTo = value();
            if (o.backupTo.empty()) throw std::invalid_argument("--backup needs a file or a folder");
        } else if (a == "--backup-keep") {
            o.backupKeep = std::size_t(number(a, value(), 1, 100000));
        } else if (a == "--restore") {
            o.restoreFrom = value();
            if (o.restoreFrom.empty()) throw std::invalid_argument("--restore needs a file");
        } else if (a == "--set-password") {
            o.setPasswordFor = value();
            if (o.setPasswordFor.empty()) throw std::invalid_argument("--set-password needs a user name");
        } else {
            // A type of its own lets a caller tell an unknown name from a bad value, while a
            // handler for std::invalid_argument still catches both.
            throw UnknownOption("unknown option \"" + a + "\"");
        }
    }
}

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    // The config file's settings first, so that the command line wins.
    applyOptions(o, applyConfigFile(o, args));
    // Comes before the checks so that --help works without --db.
    if (o.help) return o;
    // Each comparison counts as 0 or 1, so --backup together with --restore gives 2 and is
    // refused.
    const int actions = int(!o.copyFrom.empty()) + int(!o.backupTo.empty()) + int(!o.restoreFrom.empty()) +
                        int(!o.setPasswordFor.empty());
    if (actions > 1)
        throw std::invalid_argument("--copy-from, --backup, --restore and --set-password go one at a time");
    // An explicitly empty --db value ends up here too, as the walk lets it through.
    if (o.server.dbPath.empty()) throw std::invalid_argument("--db FILE is required");
    if (!o.copyFrom.empty() && !isPostgresUrl(o.server.dbPath))
        throw std::invalid_argument("--copy-from copies into a PostgreSQL database: --db postgresql://...");
    // The two differ only when exactly one file is given; both or neither pass.
    if (o.server.tlsCertFile.empty() != o.server.tlsKeyFile.empty())
        throw std::invalid_argument("--tls-cert and --tls-key go together");
    return o;
}

bool isLoopback(const std::string& a) {
    return a == "localhost" || a == "::1" || a == "[::1]" || a.rfind("127.", 0) == 0;
}

} // namespace vantorly::server
