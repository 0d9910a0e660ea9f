// The general stock view's "At or Below Minimum" switch and its reorder
// report. Against the reference server: the switch shows exactly the items
// the server's low-stock list holds (with the text filter on top), and the
// report printed from that list has each item under its supplier, is saved
// as PDF and exported as CSV. Over fake services: the menu entries, and a
// low-stock call the server refuses.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_stock_fakes.h"

#include "GenStock.Form.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uReportPreview.h"
#include "uVirtualList.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Reads the rows the list's model holds, not the form's full stock list, so a row hidden by a
// filter is absent. Each row number goes to a node and the node to its record. The result is a
// set, so tests compare which items are shown and not their order.
std::set<TID> shownIDs(TStockForm& form) {
    std::set<TID> ids;
    TVirtualList* list = form.vstStock;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.insert(form.StockList().Record(list->NodeOfRow(row))->ID);
    return ids;
}

// The final "-" sends the text to standard output. Each run of spaces and line breaks becomes one
// space, so a table row can be matched as a single string whatever the column widths. If the tool
// can't run, takes over a minute or exits with an error, the result is empty, and the caller's
// first heading search then fails.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QRegularExpression("\\s+"), " ");
}

// Builds the item in memory only; the ID stays unset, and the server test takes IDs from the
// server's own list. The description repeats the model number, so the model turns up twice in a
// printed row.
TOrmStock newItem(const std::string& model, double level, double min, double max, const std::string& supplier,
                  TStockStatus status = ssActive, TStockType type = stGeneral) {
    TOrmStock s;
    s.ModelNo = model;
    s.Descr = "Test item " + model;
    s.StockUnit = "ea";
    s.LevelCurr = level;
    s.LevelMin = min;
    s.LevelMax = max;
    s.Supplier = supplier;
    s.Status = status;
    s.StockType = type;
    s.SerialNo = type == stSerialized ? "SN-" + model : "";
    s.CreatedBy = s.EditedBy = "admin";
    return s;
}

// A ledger whose calls the server refuses.
class RefusingLedger : public IStockLedgerService {
public:
    // Counts both list calls together. The comma operator raises the count and then yields false,
    // so a refused call is still counted.
    int calls = 0;
    bool ListStockMoves(std::int64_t, TOrmStockMoveObjArray&) override { return ++calls, false; }
    bool ListLowStock(TOrmStockObjArray&) override { return ++calls, false; }
};

// Separators come back as "-", which lets a test check an entry's neighbours, dividers included,
// by index.
QStringList captionsOf(QMenu* menu) {
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QString("-") : a->text());
    return captions;
}

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, with the two tests between them. They
// share only the settings object and the temporary folder; each builds its own form and session.
class tst_views_reorder : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    // Holds the PDF and the CSV the server test writes; the folder is deleted along with the test
    // object.
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
        QVERIFY(dir_.isValid());
    }
    // Clears the current config while config_ still owns the object, so nothing points at it once
    // the test object is destroyed.
    void cleanupTestCase() { SetConfig(nullptr); }

    // The entries sit in the popup before "Reset"; the report is on the tool
    // bar too. A refused low-stock list: the message, and no preview.
    void entriesAndARefusedList() {
        FakeStockSession fake;
        fake.stock->stock = {stockItem(1, stGeneral, 5, 5, ssActive, "HDMI cable")};
        // The test keeps its own shared pointer, so it can read the call count after handing the
        // ledger to the session.
        auto ledger = std::make_shared<RefusingLedger>();
        fake.session.StockLedgerService = ledger;
        TGenStockForm form(nullptr, fake.session);
        form.resize(1400, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();

        const QStringList captions = captionsOf(form.pum_Stock);
        const int low = int(captions.indexOf("At or Below Minimum"));
        QVERIFY2(low > 0, qPrintable(captions.join('|')));
        // The neighbours are checked relative to the switch's position. value() gives an empty
        // string for an index out of range, so a menu that is too short fails the comparison and
        // doesn't crash.
        QCOMPARE(captions.value(low - 2), QString("Batch"));
        QCOMPARE(captions.value(low - 1), QString("-"));
        QCOMPARE(captions.value(low + 1), QString("Reorder Report..."));
        QCOMPARE(captions.value(low + 2), QString("-"));
        QCOMPARE(captions.value(low + 3), QString("Reset"));
        QVERIFY(form.act_StockLowOnly->isCheckable() && !form.act_StockLowOnly->isChecked());
        auto* button = form.ToolBar1->findChild<QToolButton*>("tb_ReorderReport");
        QVERIFY(button && form.ToolBar1->isVisible());

        MessageRecorder messages;
        bool opened = false;
        // Registered before the click, because a modal preview would hold up mouseClick until it
        // closed.
        whenModal<TReportPreview>([&](TReportPreview*) { opened = true; });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!opened);
        // The ledger was in place before the form was built, so a count of one also shows that
        // building, showing and reloading the form asked it for nothing.
        QCOMPARE(ledger->calls, 1);
        QCOMPARE(messages.texts, QStringList{"Error loading reorder report"});
    }

    void againstTheServer() {
        ServerProcess server(vantorly::testing::guiEnvironment()->scratch() + "/server");
        QVERIFY2(server.start(), qPrintable(server.error()));
        auto session = vantorly::testing::SignedInSession(server.port());
        QVERIFY(session);
        // Beside the demo's items: each an edge of the rule.
        for (const TOrmStock& s : {newItem("EQ-MIN", 3, 3, 8, "Acme Parts"),  // at its minimum
                                   newItem("NO-SUP", 0, 2, 0, ""),            // low, no supplier, no maximum
                                   newItem("ABOVE", 3.5, 3, 8, "Acme Parts"), // just above
                                   newItem("MIN-0", 0, 0, 5, "Acme Parts"),   // no minimum
                                   newItem("OLD", 0, 5, 9, "Acme Parts", ssObsolete), // not active
                                   newItem("SER-1", 1, 1, 1, "Acme Parts", ssActive, stSerialized)})
            QVERIFY(session->StockService->CreateStock(s) > 0);
        // Asked for after the items are created. This list is the yardstick for the view, the PDF
        // and the CSV alike.
        TOrmStockObjArray low;
        QVERIFY(session->StockLedgerService->ListLowStock(low));
        std::set<TID> expected;
        std::map<std::string, std::set<std::string>> modelsBySupplier;
        bool serialisedListed = false;
        for (const TOrmStock& s : low) {
            serialisedListed = serialisedListed || s.StockType == stSerialized;
            if (s.StockType != stGeneral) continue;
            expected.insert(s.ID);
            modelsBySupplier[s.Supplier].insert(s.ModelNo);
        }
        QVERIFY(serialisedListed); // the server lists it; the general view and its report do not
        QVERIFY(modelsBySupplier["Acme Parts"].count("EQ-MIN"));
        for (const auto& [supplier, models] : modelsBySupplier)
            for (const char* notLow : {"ABOVE", "MIN-0", "OLD"})
                QVERIFY2(!models.count(notLow), notLow);
        QCOMPARE(modelsBySupplier[""], (std::set<std::string>{"NO-SUP"}));
        // Acme Parts and the empty supplier make two groups, so at least two more have to come
        // from the demo's items.
        QVERIFY(modelsBySupplier.size() >= 4);

        TGenStockForm form(nullptr, *session);
        form.resize(1400, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SetStatusSet(TStockStatusSet::all()); // the obsolete item is listed, and not low
        const std::set<TID> all = shownIDs(form);
        // ABOVE, MIN-0 and OLD are in the view but not low, so the switch must have something to
        // hide; with equal sizes the next comparison would prove nothing.
        QVERIFY(all.size() > expected.size());

        form.act_StockLowOnly->trigger();
        QVERIFY(form.act_StockLowOnly->isChecked());
        QCOMPARE(shownIDs(form), expected);
        for (int row = 0; row < form.vstStock->model()->rowCount(); ++row)
            QCOMPARE(
                TStockForm::vstStockBeforeCellPaint(*form.StockList().Record(form.vstStock->NodeOfRow(row))),
                std::optional<QColor>(RowColourRed));
        // With the text filter: both must hold; a reload keeps the switch.
        form.pnl_Filter->edt_Filter->setText("cable");
        std::set<TID> cables;
        for (const TOrmStock& s : low)
            if (s.StockType == stGeneral &&
                QString::fromStdString(s.Descr).contains("cable", Qt::CaseInsensitive))
                cables.insert(s.ID);
        // The demo's cables: one at or below its minimum at least, not all.
        QVERIFY(!cables.empty() && cables.size() < expected.size());
        QCOMPARE(shownIDs(form), cables);
        form.pnl_Filter->edt_Filter->clear();
        form.Reload();
        QCOMPARE(shownIDs(form), expected);
        // The panel counts the records loaded, not the rows left by the switch, which is still on
        // here.
        QCOMPARE(form.PanelText(0), QString("Stock Records = %1").arg(all.size()));
        form.act_StockLowOnly->trigger();
        QCOMPARE(shownIDs(form), all);

        // The report from the server's list, saved as PDF and exported.
        const QString pdf = dir_.filePath("reorder.pdf"), csv = dir_.filePath("reorder.csv");
        // Filled in by the handler and checked after the click: a failed QVERIFY inside the lambda
        // would return from the lambda only, and the test would run on.
        bool opened = false, saved = false, exportOffered = false;
        int pages = 0;
        MessageRecorder messages;
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            opened = true;
            pages = preview->PagesShown();
            saved = preview->SaveAsPdf(pdf);
            if (auto* exportRows = preview->findChild<QAction*>("act_ReorderExport")) {
                exportOffered = true;
                // Set up before the export is triggered, since the file dialog is modal too and
                // would block trigger().
                whenModal<QFileDialog>([&](QFileDialog* d) {
                    d->selectFile(csv);
                    // Called by name because QFileDialog's accept is protected.
                    QMetaObject::invokeMethod(d, "accept");
                });
                exportRows->trigger();
            }
        });
        QTest::mouseClick(form.ToolBar1->findChild<QToolButton*>("tb_ReorderReport"), Qt::LeftButton);
        QVERIFY(opened && saved && exportOffered);
        QVERIFY(pages >= 1);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('|')));

        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5).startsWith("%PDF"));
        const QString text = pdfText(pdf);
        QVERIFY(!text.contains("SER-1") && !text.contains("ABOVE") && !text.contains("MIN-0") &&
                !text.contains(" OLD "));
        // Every supplier's heading, and below it its items before the next heading.
        std::vector<std::pair<qsizetype, std::string>> headings;
        for (const auto& [supplier, models] : modelsBySupplier) {
            const QString heading =
                supplier.empty() ? QString("No supplier") : QString::fromStdString(supplier);
            // The table's first column title is part of the search, so a supplier's name elsewhere
            // in the text isn't taken for its heading.
            const qsizetype at = text.indexOf(heading + " Model No");
            QVERIFY2(at >= 0, qPrintable(heading + " in " + text));
            headings.emplace_back(at, supplier);
        }
        // Sorts by position in the text, which puts the groups in printed order; the map had them
        // by name, with the empty supplier first.
        std::sort(headings.begin(), headings.end());
        QCOMPARE(headings.back().second, std::string()); // no supplier comes last
        for (std::size_t i = 0; i < headings.size(); ++i) {
            // A group runs up to the next heading, or to the end of the text for the last one.
            // With headings at 40 and 200, the first group's items must start between 41 and 199.
            const qsizetype end = i + 1 < headings.size() ? headings[i + 1].first : text.size();
            for (const std::string& model : modelsBySupplier[headings[i].second]) {
                // The trailing space stops a model from matching the start of a longer one. A
                // missing model gives -1, which fails the lower bound.
                const qsizetype at = text.indexOf(QString::fromStdString(model) + " ");
                QVERIFY2(at > headings[i].first && at < end, qPrintable(QString::fromStdString(model)));
            }
        }
        // Up to its maximum of 8 from 3; no supplier and no maximum: 2 - 0 + 1.
        QVERIFY2(text.contains("EQ-MIN Test item EQ-MIN 3 3 8 ea 5"), qPrintable(text));
        // The maximum of 0 is printed as a blank cell, so the unit follows straight after the
        // minimum of 2.
        QVERIFY2(text.contains("NO-SUP Test item NO-SUP 0 2 ea 3"), qPrintable(text));

        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(exported.readAll()).split("\r\n", Qt::SkipEmptyParts);
        // One header line plus one line for each expected item; the empty piece after the last
        // line break was dropped by the split.
        QCOMPARE(lines.size(), int(expected.size()) + 1);
        QVERIFY2(
            lines[0].endsWith("Supplier,ID,Model No,Description,Level,Level Min,Level Max,Unit,Order Qty"),
            qPrintable(lines[0]));
        std::set<TID> exportedIDs;
        // Starts at 1 to skip the header and takes the second field: ",17,NO-SUP,..." gives 17.
        // This relies on supplier names without commas. A field that isn't a number becomes 0 and
        // breaks the comparison below.
        for (int i = 1; i < lines.size(); ++i)
            exportedIDs.insert(lines[i].section(',', 1, 1).toLongLong());
        QCOMPARE(exportedIDs, expected);
        // The leading comma is the empty supplier and the double comma the blank maximum. The
        // search result is used without an end check because the supplier groups above already
        // proved that NO-SUP is in the list.
        QVERIFY(lines.contains(QString(",%1,NO-SUP,Test item NO-SUP,0,2,,ea,3")
                                   .arg(std::find_if(low.begin(), low.end(), [](const TOrmStock& s) {
                                            return s.ModelNo == "NO-SUP";
                                        })->ID)));
        // The session is closed while the server is still there to answer it.
        session->Disconnect();
        server.stop();
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_reorder)
#include "tst_views_reorder.moc"
