// Settings file, layout files and program folders.
#include "GuiTest.h"
#include "uConfig.h"
#include "uProgram.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vantorly;
using vantorly::testing::MessageRecorder;

namespace {

// QTemporaryDir::path() ends without a separator, but the expected paths in these tests are made
// by plain appending, as in folder + "vstJobs.dat", so the slash is added here.
QString folderOf(const QTemporaryDir& d) { return d.path() + QLatin1Char('/'); }

// QVERIFY returns from this helper alone: a file that can't be opened marks the test as failed,
// but the caller still runs on. The bytes are flushed when f goes out of scope, so a reader called
// afterwards sees the whole file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so a comparison with expected content fails at the
// caller and not here.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A list that records what the settings object asks of it.
class FakeTree : public ILayoutTree {
public:
    // Kept in call order, so a test can check the sequence as well as the calls themselves.
    QStringList calls;
    QByteArray state = "header-state";
    QByteArray restored;
    // Starts true, so a save that comes without a clear before it is recorded as
    // "save-with-glyphs" and breaks the comparison in layoutFiles.
    bool glyphs = true;

    void clearSortGlyphs() override {
        calls << QStringLiteral("clear");
        glyphs = false;
    }
    QByteArray saveLayoutState() const override {
        // The interface makes saving const, yet the call has to be recorded. The cast is well
        // defined because the trees in these tests are not const objects.
        const_cast<FakeTree*>(this)->calls
            << (glyphs ? QStringLiteral("save-with-glyphs") : QStringLiteral("save"));
        return state;
    }
    bool restoreLayoutState(const QByteArray& s) override {
        calls << QStringLiteral("restore");
        restored = s;
        return true;
    }
};

} // namespace

class tst_shell_config : public QObject {
    Q_OBJECT
private slots:
    void loadsFileContents_data();
    void loadsFileContents();
    void roundTripWritesAllKeysInOrder();
    void locationInFileMovesLayoutsAndSave();
    void layoutFiles();
    void deleteLayoutFailureMessage();
    void saveLayoutIntoMissingFolderThrows();
    void programFolders();
};

void tst_shell_config::loadsFileContents_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("lastUser");
    QTest::addColumn<int>("docWidth");

    // A default-constructed QByteArray is null, which the test reads as "write no file". An empty
    // file would need a non-null empty array.
    QTest::newRow("no file") << QByteArray() << "15"
                             << "" << 0;
    QTest::newRow("VAT 0 becomes 15") << QByteArray(R"({"VAT": 0, "LastUser": "bob"})") << "15"
                                      << "bob" << 0;
    QTest::newRow("VAT 14.5 kept") << QByteArray(R"({"VAT": 14.5})") << "14.5"
                                   << "" << 0;
    // The value is compared as text, so a digit lost or added on the way through a binary fraction
    // would show.
    QTest::newRow("VAT four decimals exact") << QByteArray(R"({"VAT": 12.3456})") << "12.3456"
                                             << "" << 0;
    QTest::newRow("missing keys keep defaults") << QByteArray(R"({"StockDocWidth": 320})") << "15"
                                                << "" << 320;
    // C3 BC is the UTF-8 form of U+00FC. A loader that took the bytes as Latin-1 would give two
    // characters there and miss the expected name.
    QTest::newRow("byte-order mark and comments")
        << QByteArray("\xEF\xBB\xBF// settings\n{ /* who */ \"LastUser\": \"J\xC3\xBCrgen\", \"VAT\": 16 }")
        << "16" << QStringLiteral("J\u00fcrgen") << 0;
    // The unknown value is an object with an array inside and stands before LastUser, so it has to
    // be skipped as a whole for the next key to be read.
    QTest::newRow("unknown keys skipped")
        << QByteArray(R"({"Theme": {"a": [1, 2]}, "LastUser": "x"})") << "15"
        << "x" << 0;
    // Nothing of a file that breaks off is taken, not even the keys before the break.
    QTest::newRow("broken file leaves defaults") << QByteArray(R"({"LastUser": "bob", "VAT": 14.5, )") << "15"
                                                 << "" << 0;
    QTest::newRow("not JSON at all") << QByteArray("LastUser=bob") << "15"
                                     << "" << 0;
}

void tst_shell_config::loadsFileContents() {
    QFETCH(QByteArray, file);
    QFETCH(QString, vat);
    QFETCH(QString, lastUser);
    QFETCH(int, docWidth);
    QTemporaryDir dir;
    // isNull and not isEmpty: the "no file" row must leave the folder empty, so that Load meets a
    // missing file and not one without content.
    if (!file.isNull()) writeFile(dir.filePath("Config.json"), file);

    TConfig c(folderOf(dir), QStringLiteral("Config.json"));
    c.Load();
    QCOMPARE(QString::fromStdString(c.VAT.toText()), vat);
    QCOMPARE(QString::fromStdString(c.LastUser), lastUser);
    QCOMPARE(c.StockDocWidth, docWidth);
    // None of the rows carries the added keys: they load with their defaults.
    QCOMPARE(c.MaxDocumentMiB, TConfig::DefaultMaxDocumentMiB);
    QVERIFY(c.UpdateHost.empty());
    QVERIFY(c.CAFile.empty());
    for (const std::string* shop :
         {&c.ShopName, &c.ShopAddress, &c.ShopPhone, &c.ShopEmail, &c.ShopVatNo, &c.ShopLogo, &c.ExportFolder})
        QVERIFY(shop->empty());
    QVERIFY(!c.SearchAllFields);
    // No row carries Location or FileName, so both must still hold what the constructor was given.
    // locationInFileMovesLayoutsAndSave covers the other case.
    QCOMPARE(QString::fromStdString(c.Location), folderOf(dir));
    QCOMPARE(c.FileName, std::string("Config.json"));
}

// The values are picked to strain the writer: quotes, a backslash, a line break, non-ASCII letters
// and a negative number. The raw bytes are checked first, then a second object reads the file
// back.
void tst_shell_config::roundTripWritesAllKeysInOrder() {
    QTemporaryDir dir;
    TConfig c(folderOf(dir), QStringLiteral("Config.json"));
    c.LastUser = "Zo\xC3\xAB \"Q\" O'Neil";
    c.Server = "srv\\01";
    c.Port = "22222";
    c.VAT = *Currency::parse("14.5");
    c.StockDocWidth = -7;
    c.MaxDocumentMiB = 64;
    c.UpdateHost = "updates.example";
    c.UpdatePublicKey = "a2V5";
    c.CAFile = "/etc/shop/ca.pem";
    c.ShopName = "Fix-It & Sons";
    c.ShopAddress = "12 Main Road\nSea Point";
    c.ShopPhone = "+27 21 555 0100";
    c.ShopEmail = "desk@fixit.example";
    c.ShopVatNo = "4123456789";
    c.ShopLogo = "/srv/shop/logo.png";
    c.ExportFolder = "/home/desk/Exports";
    c.SearchAllFields = true;
    QVERIFY(c.Save());

    const QByteArray bytes = readFile(c.settingsFilePath());
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(bytes, &err).object();
    QCOMPARE(err.error, QJsonParseError::NoError);
    // QJsonObject sorts its keys and keeps one of each name, so it can prove the count but neither
    // the order nor the absence of repeats. The loop below works on the raw bytes for that reason.
    QCOMPARE(o.keys().size(), 20);
    // Keys in declaration order, each once, and written indented on lines of their own.
    const char* order[] = {
        "LastUser",      "Server",        "Port",           "Location",   "FileName",        "VAT",
        "StockDocWidth", "UserLogsLimit", "MaxDocumentMiB", "UpdateHost", "UpdatePublicKey", "CAFile",
        "ShopName",      "ShopAddress",   "ShopPhone",      "ShopEmail",  "ShopVatNo",       "ShopLogo",
        "ExportFolder",  "SearchAllFields"};
    // indexOf gives -1 for a missing key, which is never greater than last. Starting at -1 makes
    // that hold for the first key too, so one comparison checks both presence and order.
    qsizetype last = -1;
    for (const char* key : order) {
        // The line break and indent before the quote tie the match to the start of a line. A line
        // break inside a value is escaped in JSON, so the text of a value can't be taken for a
        // key.
        const qsizetype at = bytes.indexOf(QByteArray("\n  \"") + key + "\":");
        QVERIFY2(at > last, key);
        last = at;
    }
    // The amount is written as a JSON number without padding, 14.5 and not 14.5000 or a quoted
    // string.
    QVERIFY(bytes.contains("\"VAT\": 14.5,"));
    // The value srv\01 has one backslash. JSON doubles it in the file, and the C++ literal doubles
    // each of those again.
    QVERIFY(bytes.contains("\"Server\": \"srv\\\\01\""));
    QVERIFY(bytes.contains("\"StockDocWidth\": -7"));
    QVERIFY(bytes.contains("\"SearchAllFields\": true"));

    // Built with another folder on purpose: Load must go by Location and FileName as they stand
    // when it is called. A path fixed at construction would look under /nowhere/ and leave the
    // defaults.
    TConfig back(QStringLiteral("/nowhere/"), QStringLiteral("Config.json"));
    back.FileName = c.FileName;
    back.Location = c.Location;
    back.Load();
    QCOMPARE(back.LastUser, c.LastUser);
    QCOMPARE(back.Server, c.Server);
    QCOMPARE(back.Port, c.Port);
    QCOMPARE(back.VAT, c.VAT);
    QCOMPARE(back.StockDocWidth, -7);
    QCOMPARE(back.MaxDocumentMiB, 64);
    QCOMPARE(back.UpdateHost, c.UpdateHost);
    QCOMPARE(back.UpdatePublicKey, c.UpdatePublicKey);
    QCOMPARE(back.CAFile, c.CAFile);
    QCOMPARE(back.ShopName, c.ShopName);
    QCOMPARE(back.ShopAddress, c.ShopAddress);
    QCOMPARE(back.ShopPhone, c.ShopPhone);
    QCOMPARE(back.ShopEmail, c.ShopEmail);
    QCOMPARE(back.ShopVatNo, c.ShopVatNo);
    QCOMPARE(back.ShopLogo, c.ShopLogo);
    QCOMPARE(back.ExportFolder, c.ExportFolder);
    QVERIFY(back.SearchAllFields);
}

void tst_shell_config::locationInFileMovesLayoutsAndSave() {
    QTemporaryDir home, other;
    const QString otherFolder = folderOf(other);
    // The file lies in home but names another folder and another file name. Loading it must switch
    // the object over to both.
    writeFile(
        home.filePath("Config.json"),
        QJsonDocument(QJsonObject{{"Location", otherFolder}, {"FileName", "Moved.json"}, {"LastUser", "amy"}})
            .toJson());
    TConfig c(folderOf(home), QStringLiteral("Config.json"));
    c.Load();
    QCOMPARE(QString::fromStdString(c.Location), otherFolder);
    QCOMPARE(c.layoutFilePath("vstJobs"), QDir::toNativeSeparators(otherFolder + "vstJobs.dat"));

    FakeTree tree;
    c.SaveLayout(tree, QStringLiteral("vstJobs"));
    QVERIFY(QFile::exists(other.filePath("vstJobs.dat")));
    QVERIFY(!QFile::exists(home.filePath("vstJobs.dat")));

    QVERIFY(c.Save());
    // Reads from the new place with a fresh object, so amy can only come from the file that Save
    // wrote there, not from the one in home.
    TConfig moved(otherFolder, QStringLiteral("Moved.json"));
    moved.Load();
    QCOMPARE(moved.LastUser, std::string("amy"));
}

void tst_shell_config::layoutFiles() {
    QTemporaryDir dir;
    TConfig c(folderOf(dir), QStringLiteral("Config.json"));

    FakeTree absent;
    // Without a file the tree must not be touched at all: neither cleared nor handed an empty
    // state to restore.
    c.LoadLayout(absent, QStringLiteral("vstClients"));
    QVERIFY2(absent.calls.isEmpty(), "a list without a layout file keeps its designed columns");

    FakeTree tree;
    // The length is given because the first byte is zero and would end a C string at once. The
    // nine bytes are 00, 01, the six letters and FF, so a save that treated the state as text
    // would lose data.
    tree.state = QByteArray("\x00\x01layout\xff", 9);
    c.SaveLayout(tree, QStringLiteral("vstClients"));
    // The sort pictures are gone before the state is taken, never after.
    QCOMPARE(tree.calls, QStringList({"clear", "save"}));
    QCOMPARE(readFile(dir.filePath("vstClients.dat")), tree.state);

    // A new tree, so its calls hold the loading alone. Restoring does not clear the sort pictures
    // first.
    FakeTree again;
    c.LoadLayout(again, QStringLiteral("vstClients"));
    QCOMPARE(again.calls, QStringList({"restore"}));
    QCOMPARE(again.restored, tree.state);

    MessageRecorder boxes;
    QVERIFY(c.DeleteLayout(QStringLiteral("vstClients")));
    QVERIFY(!QFile::exists(dir.filePath("vstClients.dat")));
    QVERIFY(boxes.texts.isEmpty());
}

void tst_shell_config::deleteLayoutFailureMessage() {
    QTemporaryDir dir;
    TConfig c(folderOf(dir), QStringLiteral("Config.json"));
    MessageRecorder boxes;
    // No layout was ever saved in this fresh folder, so there is no file to remove. The method
    // must then return false and show one plain message, not an error box, naming the full path.
    QVERIFY(!c.DeleteLayout(QStringLiteral("vstSerStock")));
    QCOMPARE(boxes.kinds, QStringList({"message"}));
    QCOMPARE(boxes.texts.value(0), QStringLiteral("Failed to delete config file\r\n") +
                                       QDir::toNativeSeparators(folderOf(dir) + "vstSerStock.dat") +
                                       QStringLiteral("Please try to delete manually"));
}

void tst_shell_config::saveLayoutIntoMissingFolderThrows() {
    QTemporaryDir dir;
    // The folder gone/ is never made, so no file can be created in it. The same object serves both
    // checks: SaveLayout throws, while Save returns false.
    TConfig c(dir.filePath("gone/"), QStringLiteral("Config.json"));
    FakeTree tree;
    bool threw = false;
    try {
        c.SaveLayout(tree, QStringLiteral("vstBins"));
    } catch (const std::runtime_error& e) {
        threw = true;
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("vstBins.dat")));
    }
    QVERIFY(threw);
    // A failed settings save is not an error: it only reports false.
    QVERIFY(!c.Save());
}

void tst_shell_config::programFolders() {
    const QString home = vantorly::testing::guiEnvironment()->home();
    // Comes before CreateProgramFolders: if the home folder were not the test's own, the test
    // would stop here and create nothing in the user's real one.
    QCOMPARE(QDir::homePath(), home);
    CreateProgramFolders();
    const QString base = QDir::toNativeSeparators(home + "/Documents/Drelmont/Vantorly/");
    // The trailing separator is part of the result. Callers such as TConfig take the folder and
    // the file name as separate strings, and the name is appended as it is.
    QCOMPARE(CacheFolder(), base + "Cache" + QDir::separator());
    QCOMPARE(SettingsFolder(), base + "Settings" + QDir::separator());
    QVERIFY(QFileInfo(CacheFolder()).isDir());
    QVERIFY(QFileInfo(SettingsFolder()).isDir());
}

VANTORLY_GUI_TEST_MAIN(tst_shell_config)
#include "tst_shell_config.moc"
