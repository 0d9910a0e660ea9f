// Document viewing through the local cache, over fake services that count
// the fetches: the stock views' picture pane and their content-named cache,
// the jobs and sites scheme by file name checked against the checksum, stored
// names that try to leave the cache folder, and the mended failures (a
// download that does not match its checksum, a document without one, a stale
// copy that cannot be replaced, a refused fetch, a failed shell open). The
// shell open is a recording opener, never a desktop program.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_documents_fakes.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include "FileCheckSum.h"
#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "SerStock.Form.h"
#include "uConfig.h"
#include "uDocumentCache.h"
#include "uDocumentFiles.h"
#include "uPictureBox.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTabWidget>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::UseSettingsIn;

namespace {

std::string picture(const char* format, QColor colour, QSize size = QSize(60, 40)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) qFatal("cannot write %s", format);
    return bytes.toStdString();
}

// A small picture of each format; Qt writes no GIF, TGA or PCX, so the GIF
// is the well-known one-pixel file and the TGA an uncompressed 2 x 2 one.
QByteArray sampleOf(const QString& format) {
    if (format == "gif")
        return QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    if (format == "tga") {
        QByteArray tga(18, '\0');
        tga[2] = 2;  // uncompressed true colour
        tga[12] = 2; // width
        tga[14] = 2; // height
        tga[16] = 24;
        tga.append(QByteArray(2 * 2 * 3, '\x7f'));
        tga.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
        return tga;
    }
    if (format == "pcx") {
        static const char pcx[] = "\x0a\x05\x01\x08 a PCX header and no reader for it";
        return QByteArray(pcx, qsizetype(sizeof pcx - 1));
    }
    return QByteArray::fromStdString(picture(format.toLatin1().constData(), Qt::blue));
}

std::string readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<unreadable>");
}

// Records every shell open with the content the file had at that moment.
struct Opener {
    QStringList paths;
    std::vector<std::string> contents;
    bool succeed = true;
    Opener() {
        SetDocumentOpener([this](const QString& path) {
            paths << path;
            contents.push_back(readAll(path));
            return succeed;
        });
    }
    ~Opener() { SetDocumentOpener({}); }
};

int rowOfDoc(TVirtualList* list, TID id) {
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (*static_cast<TID*>(list->Record(list->NodeOfRow(row))) == id) return row;
    return -1;
}

QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void clickDoc(TVirtualList* list, TID id) {
    const int row = rowOfDoc(list, id);
    if (row < 0) qFatal("document %lld not shown", static_cast<long long>(id));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(list, row));
}

void doubleClickDoc(TVirtualList* list, TID id) {
    const int row = rowOfDoc(list, id);
    if (row < 0) qFatal("document %lld not shown", static_cast<long long>(id));
    DoubleClick(list->viewport(), rowCentre(list, row));
}

void selectStock(TStockForm& v, TID id) {
    const int node = v.StockList().FindNode(id);
    v.vstStock->ClearSelectionNodes();
    v.vstStock->SelectNode(node);
}

QStringList cacheFiles() { return QDir(StockCacheFolder()).entryList(QDir::Files, QDir::Name); }

// A stock session whose document service is the counting fake.
struct StockView {
    FakeStockSession fake;
    std::shared_ptr<FakeStockDocs> docs = std::make_shared<FakeStockDocs>(&TOrmStockDoc::StockID);
    std::unique_ptr<TStockForm> form;
    explicit StockView(bool serial = false) {
        fake.session.StockDocService = docs;
        fake.stock->stock = {stockItem(1, serial ? stSerialized : stGeneral, 5, 1),
                             stockItem(2, serial ? stSerialized : stGeneral, 5, 1)};
    }
    TStockForm& open(bool serial = false) {
        if (serial)
            form = std::make_unique<TSerStockForm>(nullptr, fake.session);
        else
            form = std::make_unique<TGenStockForm>(nullptr, fake.session);
        form->resize(1500, 900);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) qWarning("not exposed");
        form->Reload();
        return *form;
    }
    TPictureBox* pane() const { return form->Image1; }
};

} // namespace

class tst_documents_cache : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        CreateProgramFolders();
    }
    void cleanupTestCase() { SetConfig(nullptr); }
    void init() {
        QDir(CacheFolder()).removeRecursively();
        QDir().mkpath(CacheFolder());
        SetFileAccessRefusal({});
    }

    void pictureExtensions() {
        for (const char* ext :
             {".jpg", ".Jpg", ".JPG", ".jpeg", ".bmp", ".png", ".gif", ".pcx", ".tif", ".TIFF", ".tga"})
            QVERIFY2(IsPictureExt(ext), ext);
        for (const char* ext : {".jpe", ".webp", ".pdf", "", "jpg", ".jpg "})
            QVERIFY2(!IsPictureExt(ext), ext);
    }

    // Which of the nine the picture pane decodes with the image plugins installed.
    void pictureFormatsThatDecode() {
        TPictureBox pane;
        pane.resize(200, 100);
        const QString dir = CacheFolder();
        QStringList decoded, refused;
        for (const char* ext : {"jpeg", "jpg", "bmp", "png", "gif", "pcx", "tif", "tiff", "tga"}) {
            QString writer = ext;
            if (writer == "jpg") writer = "jpeg";
            if (writer == "tif") writer = "tiff";
            const QString path = dir + "sample." + QString(ext).toUpper();
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sampleOf(writer));
            f.close();
            try {
                pane.LoadFromFile(path);
                decoded << ext;
            } catch (const std::exception& e) {
                refused << ext;
                qInfo("%s: %s", ext, e.what());
            }
        }
        qInfo("decoded: %s; refused: %s", qPrintable(decoded.join(' ')), qPrintable(refused.join(' ')));
        // TIFF and TGA come with the image-formats plugins; PCX has no reader.
        for (const char* ext : {"jpeg", "jpg", "bmp", "png", "gif", "tif", "tiff", "tga"})
            QVERIFY2(decoded.contains(ext), ext);
        QVERIFY(refused.contains("pcx"));
        // A picture that cannot be decoded leaves the pane as it was.
        pane.LoadFromFile(dir + "sample.PNG");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pane.LoadFromFile(dir + "sample.PCX"));
        QCOMPARE(pane.Source(), dir + "sample.PNG");
        QVERIFY(!pane.pixmap().isNull());
    }

    void stockPreviewFetchesOncePerContent() {
        StockView s;
        const std::string red = picture("png", Qt::red), pdf = "%PDF manual";
        s.docs->add(101, 1, "manual.pdf", ".pdf", pdf);
        s.docs->add(102, 1, "front.png", ".png", red);
        s.docs->add(103, 1, "front copy.png", ".png", red); // same content and extension
        s.docs->add(201, 2, "side.JPG", ".JPG", picture("jpeg", Qt::green));
        TStockForm& v = s.open();
        // Item 1 current: its pictures were never fetched, so nothing shows
        // and the preview asked the server for nothing.
        QCOMPARE(v.CurrentStockID(), TID(1));
        QVERIFY(!s.pane()->HasPicture());
        QVERIFY(s.docs->fetched.empty());

        clickDoc(v.vstDocs, 102);
        QCOMPARE(s.docs->fetched, std::vector<TID>{102});
        QVERIFY(s.pane()->HasPicture());
        const QString cached = StockCacheFolder() + CheckSumOf(red) + ".png";
        QCOMPARE(s.pane()->Source(), cached);
        QCOMPARE(readAll(cached), red);
        // The second document of equal content shares the file: no fetch.
        clickDoc(v.vstDocs, 103);
        QCOMPARE(s.docs->fetched, std::vector<TID>{102});
        // A PDF clears the pane and is not fetched by a click.
        clickDoc(v.vstDocs, 101);
        QVERIFY(!s.pane()->HasPicture());
        QCOMPARE(s.docs->fetched.size(), std::size_t(1));

        // Moving through the stock list: the first cached picture of the
        // item, none for an item whose picture is not cached, no calls.
        selectStock(v, 2);
        QVERIFY(!s.pane()->HasPicture());
        selectStock(v, 1);
        QCOMPARE(s.pane()->Source(), cached);
        QCOMPARE(s.docs->fetched.size(), std::size_t(1));

        // Double click on the PDF: fetched the first time, opened; later from the cache.
        {
            Opener opener;
            doubleClickDoc(v.vstDocs, 101);
            doubleClickDoc(v.vstDocs, 101);
            QCOMPARE(opener.contents, (std::vector<std::string>{pdf, pdf}));
            QCOMPARE(s.docs->fetched, (std::vector<TID>{102, 101}));
        }
        // After a restart the cache still serves the preview.
        s.form.reset();
        s.docs->fetched.clear();
        TStockForm& again = s.open();
        QCOMPARE(again.CurrentStockID(), TID(1));
        QCOMPARE(s.pane()->Source(), cached);
        QVERIFY(s.docs->fetched.empty());
    }

    void stockDownloadsAreChecked() {
        StockView s;
        const std::string blue = picture("png", Qt::blue);
        // Stored under another content's checksum; stored with none;
        // an upper-case checksum of the right content.
        s.docs->add(101, 1, "wrong.png", ".png", blue, CheckSumOf("other content").toStdString());
        s.docs->add(102, 1, "unchecked.pdf", ".pdf", "%PDF", std::string());
        s.docs->add(103, 1, "upper.png", ".png", blue, CheckSumOf(blue).toUpper().toStdString());
        TStockForm& v = s.open();
        Opener opener;
        {
            MessageRecorder messages;
            clickDoc(v.vstDocs, 101);
            doubleClickDoc(v.vstDocs, 101);
            // The double click's first click tries once more.
            QCOMPARE(messages.texts, QStringList(3, "Document content does not match its checksum"));
            QVERIFY(cacheFiles().isEmpty()); // never cached under a checksum it does not have
            QVERIFY(opener.paths.isEmpty());
            QVERIFY(!s.pane()->HasPicture());
        }
        {
            MessageRecorder messages;
            doubleClickDoc(v.vstDocs, 102);
            QCOMPARE(
                messages.texts,
                QStringList{
                    "Document unchecked.pdf was stored without a checksum: its content cannot be checked"});
            QCOMPARE(opener.contents, std::vector<std::string>{"%PDF"});
            QVERIFY(cacheFiles().isEmpty()); // kept aside, not under the stock scheme's names
            QVERIFY(!opener.paths[0].startsWith(StockCacheFolder()));
        }
        {
            MessageRecorder messages;
            clickDoc(v.vstDocs, 103);
            QVERIFY(messages.texts.isEmpty());
            QVERIFY(s.pane()->HasPicture());
        }
    }

    void stockFailuresAreSaid() {
        // Serialised view: a refused fetch is said (the general view's check
        // of the service comes first).
        {
            StockView s(true);
            s.docs->add(101, 1, "a.pdf", ".pdf", "%PDF");
            TStockForm& v = s.open(true);
            s.docs->getOk = false;
            Opener opener;
            MessageRecorder messages;
            doubleClickDoc(v.vstDocs, 101);
            QCOMPARE(messages.texts, QStringList{"Error fetching document"});
            QVERIFY(opener.paths.isEmpty());
        }
        {
            StockView s;
            s.docs->add(101, 1, "a.pdf", ".pdf", "%PDF");
            TStockForm& v = s.open();
            s.fake.session.StockDocService.reset();
            MessageRecorder messages;
            doubleClickDoc(v.vstDocs, 101);
            QCOMPARE(messages.texts, QStringList{"IStockDocService not resolved"});
        }
        {
            StockView s;
            s.docs->add(101, 1, "a.xyz", ".xyz", "data");
            TStockForm& v = s.open();
            Opener opener;
            opener.succeed = false;
            MessageRecorder messages;
            doubleClickDoc(v.vstDocs, 101);
            // The document's own name, not its cached copy's.
            QCOMPARE(messages.texts, QStringList{"No program is set up to open a.xyz"});
        }
    }

    // A job document may be stored under a name that is a stock document's
    // content name: the two schemes must never read each other's files.
    void jobNamedLikeAStockCopy() {
        StockView s;
        const std::string red = picture("png", QColor(200, 10, 10));
        s.docs->add(102, 1, "front.png", ".png", red);
        const QString stockName = CheckSumOf(red) + ".png";
        FakeDocSession jobs;
        jobs.jobs->add(7, 1, stockName.toStdString(), ".png", "a job's notes, not a picture");
        const TDocumentKind& jobKind = DocumentKind(TDocOwnerKind::Job);
        Opener opener;
        OpenNamedDocument(jobKind, DocInfoOf(jobs.jobs->docs[0]), nullptr, jobs.session);
        QCOMPARE(opener.contents, std::vector<std::string>{"a job's notes, not a picture"});

        TStockForm& v = s.open();
        MessageRecorder messages;
        clickDoc(v.vstDocs, 102);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(s.docs->fetched, std::vector<TID>{102});
        QCOMPARE(s.pane()->Source(), StockCacheFolder() + stockName);
        QCOMPARE(readAll(StockCacheFolder() + stockName), red);
        // And the other way round: the stock copy leaves the job's alone.
        OpenNamedDocument(jobKind, DocInfoOf(jobs.jobs->docs[0]), nullptr, jobs.session);
        QCOMPARE(jobs.jobs->fetched, std::vector<TID>{7});
        QCOMPARE(opener.contents.back(), std::string("a job's notes, not a picture"));
        QCOMPARE(readAll(StockCacheFolder() + stockName), red);
    }

    // A stock copy found in the cache (left by an earlier run or changed on
    // disk) is checked the first time it is used, then trusted while it is
    // the same file.
    void cachedStockCopiesAreCheckedOnce() {
        StockView s;
        const std::string red = picture("png", QColor(10, 200, 10)),
                          blue = picture("png", QColor(10, 10, 200));
        s.docs->add(102, 1, "front.png", ".png", red);
        s.docs->add(103, 1, "back.png", ".png", blue);
        const QString redCopy = StockCacheFolder() + CheckSumOf(red) + ".png";
        const QString blueCopy = StockCacheFolder() + CheckSumOf(blue) + ".png";
        QVERIFY(QDir().mkpath(StockCacheFolder()));
        // Under the red picture's name, other content; the blue one as it should be.
        QVERIFY(WriteCacheFile(redCopy, blue));
        QVERIFY(WriteCacheFile(blueCopy, blue));
        int hashed = 0;
        SetFileAccessRefusal([&](TFileOp op, const QString& p) {
            if (op == TFileOp::Read && p == blueCopy) ++hashed;
            return false;
        });
        TStockForm& v = s.open();
        // The preview of item 1 takes the first picture: not used, removed.
        QVERIFY(!s.pane()->HasPicture());
        QVERIFY(!QFileInfo::exists(redCopy));
        QVERIFY(s.docs->fetched.empty());
        clickDoc(v.vstDocs, 102);
        QCOMPARE(s.docs->fetched, std::vector<TID>{102});
        QCOMPARE(readAll(redCopy), red);
        QCOMPARE(s.pane()->Source(), redCopy);
        // The good copy: checked (read once for the checksum, once to show), not fetched.
        clickDoc(v.vstDocs, 103);
        QCOMPARE(s.pane()->Source(), blueCopy);
        QCOMPARE(hashed, 2);
        clickDoc(v.vstDocs, 103);
        QCOMPARE(hashed, 3); // shown again, not hashed again
        QCOMPARE(s.docs->fetched, std::vector<TID>{102});
        // Changed on disk after its check: checked again, and fetched anew.
        QVERIFY(WriteCacheFile(blueCopy, red));
        clickDoc(v.vstDocs, 103);
        QCOMPARE(s.docs->fetched, (std::vector<TID>{102, 103}));
        QCOMPARE(readAll(blueCopy), blue);
        SetFileAccessRefusal({});
    }

    // What a failure names is the document as the user knows it.
    void messagesNameTheDocument() {
        {
            StockView s;
            s.docs->add(101, 1, "broken front.png", ".png", "no picture inside");
            TStockForm& v = s.open();
            MessageRecorder messages;
            clickDoc(v.vstDocs, 101);
            QCOMPARE(messages.texts.size(), 1);
            QVERIFY2(messages.texts[0].startsWith("Cannot show the picture broken front.png: "),
                     qPrintable(messages.texts[0]));
        }
        {
            FakeDocSession fake;
            fake.sites->add(3, 30, "plan.dwg", ".dwg", "drawing");
            Opener opener;
            opener.succeed = false;
            MessageRecorder messages;
            OpenNamedDocument(DocumentKind(TDocOwnerKind::Site), DocInfoOf(fake.sites->docs[0]), nullptr,
                              fake.session);
            QCOMPARE(messages.texts, QStringList{"No program is set up to open plan.dwg"});
        }
    }

    void storedNamesStayInTheCache() {
        struct Case {
            const char *fileName, *fileExt, *named, *stockName;
        } cases[] = {
            {"../../x", "../../x", "x", "x"}, {"/etc/passwd", "/passwd", "passwd", "passwd"},
            {"a\\b", "\\..\\b", "b", "b"},    {"..", ".pdf", nullptr, "SUM.pdf"},
            {"dir/", "/", nullptr, nullptr},
        };
        for (const Case& c : cases) {
            TDocInfo doc;
            doc.FileName = c.fileName;
            doc.FileExt = c.fileExt;
            doc.CheckSum = "SUM";
            const QString named = NamedCachePath(doc), stock = StockCachePath(doc);
            QCOMPARE(named, c.named ? NamedCacheFolder() + c.named : QString());
            QCOMPARE(stock, c.stockName ? StockCacheFolder() + c.stockName : QString());
        }
        // End to end: a job document named to climb out lands in the cache.
        FakeDocSession fake;
        fake.jobs->add(7, 1, "../../escape.txt", ".txt", "inside");
        Opener opener;
        OpenNamedDocument(DocumentKind(TDocOwnerKind::Job), DocInfoOf(fake.jobs->docs[0]), nullptr,
                          fake.session);
        QCOMPARE(opener.paths, QStringList{NamedCacheFolder() + "escape.txt"});
        QVERIFY(!QFileInfo::exists(NamedCacheFolder() + "../../escape.txt"));
        // A name with nothing usable left is said, not cached.
        fake.jobs->add(8, 1, "..", "", "dots");
        MessageRecorder messages;
        OpenNamedDocument(DocumentKind(TDocOwnerKind::Job), DocInfoOf(fake.jobs->docs[1]), nullptr,
                          fake.session);
        QCOMPARE(messages.texts, QStringList{"Invalid document name .."});
        QCOMPARE(opener.paths.size(), 1);
    }

    void namedSchemeOfJobsAndSites() {
        FakeDocSession fake;
        // Two jobs with one file name and different contents; a site document.
        fake.jobs->add(1, 10, "report.pdf", ".pdf", "job ten's report");
        fake.jobs->add(2, 20, "report.pdf", ".pdf", "job twenty's report");
        fake.sites->add(3, 30, "plan.pdf", ".pdf", "site plan");
        const TDocumentKind& jobs = DocumentKind(TDocOwnerKind::Job);
        const TDocumentKind& sites = DocumentKind(TDocOwnerKind::Site);
        auto open = [&](const TDocumentKind& k, const auto& doc) {
            OpenNamedDocument(k, DocInfoOf(doc), nullptr, fake.session);
        };
        Opener opener;
        open(jobs, fake.jobs->docs[0]);
        open(jobs, fake.jobs->docs[1]);
        open(jobs, fake.jobs->docs[0]);
        open(jobs, fake.jobs->docs[0]); // the copy matches now: no fetch
        QCOMPARE(opener.contents, (std::vector<std::string>{"job ten's report", "job twenty's report",
                                                            "job ten's report", "job ten's report"}));
        QCOMPARE(fake.jobs->fetched, (std::vector<TID>{1, 2, 1}));

        // A cached copy changed on disk is fetched anew.
        open(sites, fake.sites->docs[0]);
        {
            QFile f(NamedCacheFolder() + "plan.pdf");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("edited by someone");
        }
        open(sites, fake.sites->docs[0]);
        QCOMPARE(fake.sites->fetched, (std::vector<TID>{3, 3}));
        QCOMPARE(opener.contents.back(), std::string("site plan"));

        // A stale copy that cannot be replaced is not opened instead.
        SetFileAccessRefusal(
            [](TFileOp op, const QString& p) { return op == TFileOp::Replace && p.endsWith("report.pdf"); });
        {
            MessageRecorder messages;
            open(jobs, fake.jobs->docs[1]);
            QCOMPARE(messages.texts,
                     QStringList{
                         "Cannot replace the cached copy of report.pdf: it may be open in another program"});
            QCOMPARE(opener.paths.size(), 6);
            QCOMPARE(readAll(NamedCacheFolder() + "report.pdf"), std::string("job ten's report"));
        }
        SetFileAccessRefusal({});

        // A refused fetch and a download that does not match: said, nothing
        // cached or opened.
        fake.jobs->add(4, 10, "new.pdf", ".pdf", "real", CheckSumOf("expected").toStdString());
        {
            MessageRecorder messages;
            open(jobs, fake.jobs->docs.back());
            fake.jobs->getOk = false;
            open(jobs, fake.jobs->docs.back());
            QCOMPARE(messages.texts, (QStringList{"Document content does not match its checksum",
                                                  "Error fetching document"}));
            QVERIFY(!QFileInfo::exists(NamedCacheFolder() + "new.pdf"));
            QCOMPARE(opener.paths.size(), 6);
        }
    }

    void jobsViewDoubleClickOpens() {
        FakeSession fake;
        auto docs = std::make_shared<FakeJobDocs>(&TOrmJobDoc::JobID);
        fake.session.JobDocService = docs;
        fake.jobs->jobs = {job(1, jsActive)};
        docs->add(11, 1, "invoice.pdf", ".pdf", "invoice");
        TJobsForm form(nullptr, fake.session);
        form.resize(1400, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
        form.pc_JobDetails->setCurrentIndex(1);
        Opener opener;
        doubleClickDoc(form.vstDocs, 11);
        QCOMPARE(opener.contents, std::vector<std::string>{"invoice"});
        QCOMPARE(opener.paths, QStringList{NamedCacheFolder() + "invoice.pdf"});
    }
};

VANTORLY_GUI_TEST_MAIN(tst_documents_cache)
#include "tst_documents_cache.moc"
