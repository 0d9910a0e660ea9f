// The settings file of --config: every setting option can be written there,
// the command line wins (a list option included), and a line the server does
// not understand stops the start with the file and line named.
#include "ConfigFile.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vantorly;
using namespace vantorly::server;

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = vantorly::testing::freshTempDir("config"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& text) {
        const std::string path = (dir / "server.conf").string();
        std::ofstream(path) << text;
        return path;
    }
    Options parse(const std::string& text, std::vector<std::string> commandLine = {}) {
        commandLine.insert(commandLine.begin(), {"--config", write(text)});
        return parseOptions(commandLine);
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(ConfigFileTest, SettingsOfEveryKindAreRead) {
    const Options o = parse("# the workshop's server\n"
                            "\n"
                            "db = /var/lib/vantorly/vantorly.db\n"
                            "   listen=0.0.0.0   \n"
                            "port = 23000\n"
                            "allow-origin = https://a.example\n"
                            "allow-origin = https://b.example\n"
                            "host-name = server#1\n"
                            "no-auth = true\n"
                            "demo = false\n"
                            "session-idle = 600\n"
                            "backup-keep = 30\n"
                            "password-file = /etc/vantorly/first password\n"
                            "tls-cert = /etc/vantorly/cert.pem\n"
                            "tls-key = /etc/vantorly/key.pem\n");
    EXPECT_EQ(o.server.dbPath, "/var/lib/vantorly/vantorly.db");
    EXPECT_EQ(o.server.listen, "0.0.0.0");
    EXPECT_EQ(o.server.port, 23000);
    EXPECT_EQ(o.server.allowedOrigins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(o.server.hostNames, std::vector<std::string>{"server#1"}) << "a # inside a value is kept";
    EXPECT_FALSE(o.server.auth.required);
    EXPECT_FALSE(o.demo);
    EXPECT_EQ(o.server.auth.idle, std::chrono::seconds(600));
    EXPECT_EQ(o.backupKeep, 30u);
    EXPECT_EQ(o.passwordFile, "/etc/vantorly/first password") << "inner spaces are the value's";
    EXPECT_EQ(o.server.tlsCertFile, "/etc/vantorly/cert.pem");
    EXPECT_EQ(o.configFile, (dir / "server.conf").string());
}

TEST_F(ConfigFileTest, TheCommandLineWins) {
    const std::string file = "db = /srv/a.db\nport = 23000\nallow-origin = https://a.example\n"
                             "allow-origin = https://b.example\nworkers = 8\n";
    const Options o =
        parse(file, {"--port", "0", "--allow-origin", "https://c.example", "--db", "/tmp/x.db"});
    EXPECT_EQ(o.server.port, 0);
    EXPECT_EQ(o.server.dbPath, "/tmp/x.db");
    // A list given on the command line replaces the file's list, it does not add to it.
    EXPECT_EQ(o.server.allowedOrigins, std::vector<std::string>{"https://c.example"});
    EXPECT_EQ(o.server.workers, 8u) << "what the command line does not give comes from the file";

    // The value of an option on the command line is not taken for an option
    // name: "--password-file --port" names a file, so the file's port stays.
    const Options p = parse(file, {"--password-file", "--port"});
    EXPECT_EQ(p.passwordFile, "--port");
    EXPECT_EQ(p.server.port, 23000);
}

TEST_F(ConfigFileTest, ALineItCannotUseIsRefusedWithItsNumber) {
    struct C {
        const char* what;
        std::string text;
        std::vector<std::string> commandLine;
        std::string message; // after "server.conf:"
    };
    const std::vector<C> cases = {
        {"unknown key", "db = a.db\n# fine\nverbose = true\n", {}, "3: unknown key \"verbose\""},
        {"bad number", "db = a.db\nport = 7o\n", {}, "2: --port needs a whole number"},
        {"no equals sign", "db = a.db\n\nport 22222\n", {}, "3: expected \"option = value\""},
        {"no key", "= 5\n", {}, "1: expected \"option = value\""},
        {"switch not true or false", "db = a.db\nno-auth = yes\n", {}, "2: \"no-auth\" is true or false"},
        {"value missing", "db =\n", {}, "1: \"db\" needs a value"},
        {"written with dashes", "--port = 1\n", {}, "1: write \"port\" without the dashes"},
        {"an action", "db = a.db\nbackup = /tmp/x\n", {}, "2: \"backup\" is a command-line option only"},
        {"the file names another",
         "config = /etc/other.conf\n",
         {},
         "1: \"config\" is a command-line option only"},
        // The command line replaces the setting, but a broken line is still a mistake to report.
        {"bad value overridden", "db = a.db\nport = -1\n", {"--port", "0"}, "2: --port needs a whole number"},
        {"unknown option of the file given as a value", "tls-certificate = x\n", {}, "1: unknown key"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parse(c.text, c.commandLine);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("server.conf:" + c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ConfigFileTest, FileAndHelpCases) {
    // --help answers even when the file is broken.
    EXPECT_TRUE(parse("nonsense\n", {"--help"}).help);
    EXPECT_THROW(parseOptions({"--config", (dir / "missing.conf").string()}), std::invalid_argument);
    EXPECT_THROW(parseOptions({"--config"}), std::invalid_argument);
    EXPECT_THROW(parseOptions({"--config", write("db = a.db\n"), "--config", write("db = b.db\n")}),
                 std::invalid_argument);
    // Without a db in the file or on the command line, the start is refused as before.
    EXPECT_THROW(parse("port = 1\n"), std::invalid_argument);
    // Without --config nothing is read.
    EXPECT_EQ(parseOptions({"--db", "a.db"}).configFile, "");
}

// The file the server package installs as /etc/vantorly/server.conf.
TEST_F(ConfigFileTest, TheInstalledFileIsReadAsItIs) {
    const char* source = std::getenv("VANTORLY_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const Options o = parseOptions({"--config", std::string(source) + "/deploy/server.conf"});
    EXPECT_EQ(o.server.dbPath, "/var/lib/vantorly/vantorly.db");
    EXPECT_EQ(o.server.port, 22222);
    EXPECT_TRUE(o.server.auth.required);
    EXPECT_FALSE(o.demo);
}
