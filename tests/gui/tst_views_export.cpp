// Lists out of the program, through the real widgets: what a list's snapshot
// holds (visible columns in their shown order, filtered rows left out, the
// sort order, typed values), Export... from the popup and File -> Export
// Current List... through the save dialog, the written files read back with
// Python's csv module and openpyxl, the remembered folder, Ctrl+C to the
// clipboard, a large list behind the progress dialog and its Cancel, and a
// file that cannot be written.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include "GenStock.Form.h"
#include "Main.Form.h"
#include "Session.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uListExport.h"
#include "uVirtualList.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Stock columns: 0 ID, 1 Category, 4 Description, 6 Sale Price, 7 Level, 11 Notes, 16 Created On.
constexpr int ColID = 0, ColCategory = 1, ColDescr = 4, ColSalePrice = 6, ColLevel = 7, ColNotes = 11;

QJsonObject readBack(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VANTORLY_TEST_PYTHON), QStringList{QStringLiteral(VANTORLY_EXPORT_READER)} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << "read_export.py failed:" << p.errorString() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QList<QStringList> csvRows(const QString& path) {
    QList<QStringList> rows;
    for (const QJsonValue row : readBack({"csv", path, ","})["rows"].toArray()) {
        QStringList cells;
        for (const QJsonValue cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

QPoint rowCentre(TVirtualList* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

void clickRow(TVirtualList* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, rowCentre(list, row));
}

void clickHeader(TVirtualList* list, int column) {
    QHeaderView* h = list->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the list's popup with a right click on a row, as a user does.
QMenu* openPopup(TVirtualList* list, int row) {
    const QPoint at = rowCentre(list, row);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &e);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks a menu entry by its object name.
bool clickEntry(QMenu* menu, const char* name) {
    if (!menu) return false;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name)) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            return true;
        }
    return false;
}

// What the save dialog offered, and the answer it got.
struct SaveAnswer {
    QString file;              // typed into the dialog; empty: Cancel
    bool selectedOnly = false; // ticks "Selected rows only"
    // Seen:
    bool shown = false;
    QString title = {}, folder = {};
    QStringList filters = {};
    QString suggested = {};
    bool offeredSelectedOnly = false;
};

void answerSave(SaveAnswer& a) {
    whenModal<QFileDialog>([&a](QFileDialog* d) {
        a.shown = true;
        a.title = d->windowTitle();
        a.folder = d->directory().absolutePath();
        a.filters = d->nameFilters();
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) a.suggested = name->text();
        auto* only = d->findChild<QCheckBox*>(QStringLiteral("chk_SelectedOnly"));
        a.offeredSelectedOnly = only != nullptr;
        if (only) only->setChecked(a.selectedOnly);
        if (a.file.isEmpty()) {
            d->reject();
            return;
        }
        d->selectFile(a.file);
        QMetaObject::invokeMethod(d, "accept"); // as the Save button does
    });
}

// General items: 1 "HDMI cable", 2 "USB cable" (notes with a comma and a
// line break), 3 "Old charger" and 4 "=cmd" (a formula-like text).
void seed(FakeStockSession& s) {
    s.stock->stock = {stockItem(1, stGeneral, 5, 5, ssActive, "HDMI cable"),
                      stockItem(2, stGeneral, 6.5, 5, ssActive, "USB cable"),
                      stockItem(3, stGeneral, 0, 2, ssActive, "Old charger"),
                      stockItem(4, stGeneral, 1, 0, ssActive, "=cmd|' /C calc'!A0")};
    s.stock->stock[1].Notes = "Blue, 2 m\r\nboxed";
    s.stock->stock[1].CreatedOn = TimeLogFromParts({2024, 3, 5, 12, 7, 9, 0}); // UTC: 14:07:09 local
}

struct View {
    FakeStockSession fake;
    TGenStockForm form{nullptr, fake.session};
    View() {
        seed(fake);
        form.setWindowTitle(QStringLiteral("General Stock")); // as its tab names it in the main window
        form.resize(1600, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
    }
    TListPaneBase& list() {
        return *static_cast<TListPaneBase*>(
            form.vstStock->property(TListPaneBase::PaneProperty).value<void*>());
    }
};

} // namespace

class tst_views_export : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    QTemporaryDir out_;

    QString file(const QString& name) const { return out_.filePath(name); }

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
    }
    void cleanupTestCase() { SetConfig(nullptr); }
    void init() {
        config_->ExportFolder.clear();
        ExportInBackgroundFromRows = 20000;
    }

    // The snapshot is what the list shows: hidden columns left out, moved
    // ones in their shown place, filtered rows left out, rows in the sorted
    // order; texts as shown, values typed.
    void snapshotIsWhatTheListShows() {
        View v;
        TVirtualList* tree = v.form.vstStock;
        tree->SetColumnVisible(ColCategory, false);
        tree->header()->moveSection(tree->header()->visualIndex(ColSalePrice), 0);
        v.form.pnl_Filter->edt_Filter->setText(QStringLiteral("CABLE"));
        clickHeader(tree, ColDescr);
        clickHeader(tree, ColDescr); // descending: USB before HDMI

        const reports::TExportTable t = v.list().Snapshot("General Stock", false);
        QCOMPARE(t.Name(), std::string("General Stock"));
        QCOMPARE(t.ColumnCount(), std::size_t(18));
        QCOMPARE(t.Columns()[0].caption, std::string("Sale Price"));
        QCOMPARE(t.Columns()[0].kind, reports::TCellKind::Money);
        QCOMPARE(t.Columns()[0].width, tree->ColumnWidth(ColSalePrice));
        QCOMPARE(t.Columns()[1].caption, std::string("ID"));
        QCOMPARE(t.Columns()[2].caption, std::string("Manufacturer")); // Category hidden
        QCOMPARE(t.RowCount(), std::size_t(2));
        QCOMPARE(t.Text(0, 1), std::string_view("2"));
        QCOMPARE(t.Value(0, 1).integer(), std::int64_t(2));
        QCOMPARE(t.Text(1, 1), std::string_view("1"));
        QCOMPARE(t.Value(0, 0).money().raw(), std::int64_t(100002));
        QCOMPARE(t.Text(0, 0), std::string_view(MoneyText(Currency::fromRaw(100002))));
        // Level (shown fifth after the moves), the notes with their line break, a server stamp in local time.
        const auto at = [&](const char* caption) {
            for (std::size_t c = 0; c < t.ColumnCount(); ++c)
                if (t.Columns()[c].caption == caption) return c;
            return std::size_t(-1);
        };
        QCOMPARE(t.Value(0, at("Level")).number(), 6.5);
        QCOMPARE(t.Columns()[at("Level")].kind, reports::TCellKind::Quantity);
        QCOMPARE(t.Text(0, at("Notes")), std::string_view("Blue, 2 m\r\nboxed"));
        QCOMPARE(t.Value(0, at("Notes")).type(), reports::TCellValue::Type::None);
        QCOMPARE(StampText(t.Value(0, at("Created On")).date()), std::string("2024-03-05 14:07:09"));
        QCOMPARE(t.Value(1, at("Created On")).date().value, 0.0); // not set

        // Selected rows only: those shown, in the shown order.
        clickRow(tree, 1);
        QCOMPARE(v.list().Snapshot("", true).RowCount(), std::size_t(1));
        QCOMPARE(v.list().Snapshot("", true).Text(0, 1), std::string_view("1"));
    }

    // Export... from the popup: the dialog's filters, the suggested name,
    // the folder of the last export; the file read back holds what the list
    // shows, with hidden and moved columns, in both formats.
    void popupExportWritesBothFormats() {
        View v;
        TVirtualList* tree = v.form.vstStock;
        tree->SetColumnVisible(ColNotes, false);
        tree->header()->moveSection(tree->header()->visualIndex(ColLevel), 0);

        SaveAnswer csv{file("stock.csv")};
        answerSave(csv);
        QVERIFY(clickEntry(openPopup(tree, 0), "act_ListExport"));
        QVERIFY(csv.shown);
        QCOMPARE(csv.filters, (QStringList{"CSV (*.csv)", "Excel workbook (*.xlsx)"}));
        QCOMPARE(csv.suggested, QString("General Stock.csv"));
        QVERIFY(!csv.offeredSelectedOnly); // one row selected: no choice
        const QList<QStringList> rows = csvRows(file("stock.csv"));
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].mid(0, 3), (QStringList{"Level", "ID", "Category"}));
        QVERIFY(!rows[0].contains("Notes"));
        QCOMPARE(rows[2].mid(0, 2), (QStringList{"6.5", "2"}));
        QCOMPARE(rows[2][rows[0].indexOf("Sale Price")], QString("10.0002"));
        QCOMPARE(rows[4][rows[0].indexOf("Description")], QString("'=cmd|' /C calc'!A0"));
        QCOMPARE(rows[2][rows[0].indexOf("Created On")], QString("2024-03-05 14:07:09"));
        QCOMPARE(rows[1][rows[0].indexOf("Created On")], QString());
        // The folder is remembered, in the settings file too.
        QCOMPARE(QString::fromStdString(config_->ExportFolder), out_.path());
        TConfig stored(QString::fromStdString(config_->Location), QString::fromStdString(config_->FileName));
        stored.Load();
        QCOMPARE(QString::fromStdString(stored.ExportFolder), out_.path());

        SaveAnswer xlsx{file("stock.xlsx")};
        answerSave(xlsx);
        QVERIFY(clickEntry(openPopup(tree, 0), "act_ListExport"));
        QCOMPARE(xlsx.folder, out_.path());
        const QJsonObject book = readBack({"xlsx", file("stock.xlsx")});
        QCOMPARE(book["sheets"].toArray(), QJsonArray({QStringLiteral("General Stock")}));
        QCOMPARE(book["formulas"].toInt(-1), 0);
        QCOMPARE(book["freeze"].toString(), QString("A2"));
        const QJsonArray sheet = book["rows"].toArray();
        QCOMPARE(sheet.size(), 5);
        const QJsonArray header = sheet.at(0).toArray();
        QCOMPARE(header.at(0)["value"].toString(), QString("Level"));
        const QJsonArray usb = sheet.at(2).toArray();
        QCOMPARE(usb.at(0)["kind"].toString(), QString("number"));
        QCOMPARE(usb.at(0)["value"].toDouble(), 6.5);
        int created = -1, descr = -1;
        for (int c = 0; c < header.size(); ++c) {
            if (header.at(c)["value"].toString() == "Created On") created = c;
            if (header.at(c)["value"].toString() == "Description") descr = c;
        }
        QCOMPARE(usb.at(created)["kind"].toString(), QString("date"));
        QCOMPARE(usb.at(created)["value"].toString(), QString("2024-03-05 14:07:09.000"));
        const QJsonValue formula = sheet.at(4).toArray().at(descr);
        QCOMPARE(formula["type"].toString(), QString("s"));
        QCOMPARE(formula["text"].toString(), QString("=cmd|' /C calc'!A0"));
    }

    // With some rows selected the dialog offers "Selected rows only".
    void selectedRowsOnly() {
        View v;
        TVirtualList* tree = v.form.vstStock;
        clickRow(tree, 1);
        clickRow(tree, 3, Qt::ControlModifier);
        SaveAnswer a{file("selected.csv"), true};
        answerSave(a);
        QVERIFY(clickEntry(openPopup(tree, 3), "act_ListExport"));
        QVERIFY(a.offeredSelectedOnly);
        const QList<QStringList> rows = csvRows(file("selected.csv"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][0], QString("2"));
        QCOMPARE(rows[2][0], QString("4"));

        // Cancel writes nothing.
        SaveAnswer cancel;
        answerSave(cancel);
        QVERIFY(clickEntry(openPopup(tree, 3), "act_ListExport"));
        QVERIFY(cancel.shown);
        QCOMPARE(QDir(out_.path()).entryList({"*.csv"}, QDir::Files).count(QStringLiteral("selected.csv")),
                 1);
    }

    // Ctrl+C on the list: the selected rows shown, tab-separated with a
    // header line; a cell holding a line break is quoted.
    void copyPutsSelectedRowsOnTheClipboard() {
        View v;
        TVirtualList* tree = v.form.vstStock;
        for (int c = 0; c < tree->ColumnCount(); ++c)
            tree->SetColumnVisible(c, c == ColID || c == ColDescr || c == ColLevel || c == ColNotes);
        clickRow(tree, 0);
        clickRow(tree, 1, Qt::ControlModifier);
        QApplication::clipboard()->clear();
        v.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v.form));
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("ID\tDescription\tLevel\tNotes\n1\tHDMI cable\t5\t\n2\tUSB cable\t6.5\t\"Blue, 2 "
                         "m\r\nboxed\"\n"));
        // The popup's Copy does the same.
        QApplication::clipboard()->clear();
        QVERIFY(clickEntry(openPopup(tree, 0), "act_ListCopy"));
        QVERIFY(QApplication::clipboard()->text().startsWith("ID\tDescription"));
    }

    // A large list is written on a worker thread behind the progress dialog;
    // Cancel leaves nothing under the name, not even a temporary file.
    void largeListRunsBehindProgressAndCancelLeavesNothing() {
        FakeStockSession fake;
        for (int i = 1; i <= 200000; ++i)
            fake.stock->stock.push_back(stockItem(i, stGeneral, i % 7, 3));
        TGenStockForm form(nullptr, fake.session);
        form.resize(1200, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();

        QTemporaryDir folder;
        SaveAnswer a{folder.filePath("big.xlsx")};
        answerSave(a);
        bool progressShown = false, cancelFound = false;
        whenModal<QProgressDialog>(
            [&](QProgressDialog* d) {
                progressShown = true;
                if (auto* cancel = d->findChild<QPushButton*>()) {
                    cancelFound = true;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
            },
            30000);
        QVERIFY(clickEntry(openPopup(form.vstStock, 0), "act_ListExport"));
        QVERIFY(a.shown);
        QVERIFY(progressShown);
        QVERIFY(cancelFound);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The worker's path to the end: the file is complete.
    void backgroundExportCompletes() {
        ExportInBackgroundFromRows = 1;
        View v;
        SaveAnswer a{file("background.csv")};
        answerSave(a);
        QVERIFY(clickEntry(openPopup(v.form.vstStock, 0), "act_ListExport"));
        QCOMPARE(csvRows(file("background.csv")).size(), 5);
        QCOMPARE(QDir(out_.path()).entryList({"background.csv*"}, QDir::Files | QDir::Hidden),
                 QStringList{"background.csv"});
    }

    // A file that cannot be written: the message names the path and the reason.
    void unwritableFileIsSaid() {
        View v;
        MessageRecorder messages;
        SaveAnswer a{QStringLiteral("/sys/vantorly-export.csv")};
        answerSave(a);
        QVERIFY(clickEntry(openPopup(v.form.vstStock, 0), "act_ListExport"));
        QVERIFY(a.shown);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains("/sys/vantorly-export.csv") &&
                     messages.texts[0].contains("denied"),
                 qPrintable(messages.texts[0]));
    }

    // File -> Export Current List... takes the list with the focus.
    void fileMenuExportsTheListWithFocus() {
        FakeStockSession fake;
        seed(fake);
        auto user = std::make_unique<TOrmUser>();
        user->UserName = "ada";
        services::TheSession().CurrentUser = std::move(user);
        // The main window frees the settings object when it closes: it gets its own.
        QTemporaryDir settings;
        SetConfig(new TConfig(settings.path() + '/', QStringLiteral("Config.json")));
        TGenStockForm* stock = nullptr;
        TMainForm main([&](TTabView view, QWidget* page) -> TViewForm* {
            if (view != TTabView::GenStock) return nullptr;
            return stock = new TGenStockForm(page, fake.session);
        });
        main.resize(1400, 900);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(int(TTabView::GenStock));
        QVERIFY(stock);
        stock->Reload();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        stock->vstStock->setFocus();
        QTRY_VERIFY(stock->vstStock->hasFocus());

        SaveAnswer a{file("from-menu.csv")};
        answerSave(a);
        main.findChild<QAction*>("act_ExportList")->trigger();
        QVERIFY(a.shown);
        QCOMPARE(a.title, QString("Export General Stock"));
        QCOMPARE(csvRows(file("from-menu.csv")).size(), 5);
        main.close();
        if (TConfig* c = Config(); c && c != config_.get()) {
            SetConfig(nullptr);
            delete c;
        }
        SetConfig(config_.get());
        services::TheSession().Disconnect();
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_export)
#include "tst_views_export.moc"
