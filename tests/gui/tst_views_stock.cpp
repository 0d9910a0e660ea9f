// The general and serialised stock views. Over fake services: the reload and
// its failures, each view asking only for its own stock type, documents that
// follow the selected item without a call, counts under a filter, the level
// colours, the popup rules with several rows selected, the show-hidden set,
// and the reset of the stock columns across a restart. Against the reference
// server: both tabs over the demo data.
#include "GuiTest.h"
#include "TestSession.h"
#include "ServerProcess.h"
#include "tst_scan_input.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include "GenStock.Form.h"
#include "Main.Form.h"
#include "SerStock.Form.h"
#include "Stock.Gen.AddEditDelete.h"
#include "Stock.Ser.AddEditDelete.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uProgram.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// General items 1 to 4 (1 at its minimum, 2 above it, 3 discontinued, 4
// obsolete) and serialised items 11 and 12; documents on 1, 2 and 11.
void seed(FakeStockSession& s) {
    // The two numbers after the stock type are the level and the minimum, so item 1 holds 5 of a
    // minimum of 5. Items 3 and 4 stay out of a view that asks for active stock; they turn up once
    // the status set is widened.
    s.stock->stock = {stockItem(1, stGeneral, 5, 5, ssActive, "HDMI cable"),
                      stockItem(2, stGeneral, 6, 5, ssActive, "USB cable"),
                      stockItem(3, stGeneral, 0, 2, ssDiscontinued, "Old charger"),
                      stockItem(4, stGeneral, 1, 0, ssObsolete, "Floppy drive"),
                      stockItem(11, stSerialized, 1, 0, ssActive, "Laptop X1"),
                      stockItem(12, stSerialized, 1, 0, ssActive, "Laptop T14")};
    s.docs->docs = {stockDoc(101, 1, "front.png"), stockDoc(102, 1, "back.png"), stockDoc(201, 2, "usb.pdf"),
                    stockDoc(1101, 11, "x1.png")};
}

// Walks the rows the model shows at this moment, so both the filter and the sort order are
// reflected in the result. NodeOfRow turns a shown row into the node that Record expects. The cast
// serves stock and document records alike, so both types must keep their TID as the first member.
std::vector<TID> visibleIDs(TVirtualList* list) {
    std::vector<TID> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.push_back(*static_cast<TID*>(list->Record(list->NodeOfRow(row)))); // ID comes first
    return ids;
}

// The point is in viewport coordinates. Mouse events built from it therefore have to go to the
// viewport and not to the list widget, and a global position needs the viewport's mapToGlobal.
QPoint rowCentre(TVirtualList* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// The row is a position on screen, after sorting and filtering, not a node index or an ID. In the
// seeded general view row 1 is item 2; in the serialised view it is item 12.
void clickRow(TVirtualList* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, rowCentre(list, row));
}

// Takes the logical column index, as ColumnText does. The click lands in the middle of the
// section, because a press near an edge would grab the resize handle instead of sorting.
void clickHeader(TVirtualList* list, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QHeaderView* h = list->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
}

// Flattens a menu into strings that can be compared in one go. A separator becomes "-" and a
// submenu becomes its title with its entries in brackets, found by recursion, as in "Reset(Reset
// Stock Columns)". Disabled actions are listed like the others, so this checks captions and order,
// not state.
QStringList menuCaptions(QMenu* menu) {
    QStringList captions;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            captions << "-";
        else if (a->menu())
            captions << a->text() + "(" + menuCaptions(a->menu()).join(",") + ")";
        else
            captions << a->text();
    }
    return captions;
}

// Both forms are created without a parent, so the returned pointer is the sole owner until a
// caller hands the form on, as docListWidthFromTheMainWindow does with release().
std::unique_ptr<TStockForm> makeView(bool serial, services::Session& session) {
    if (serial) return std::make_unique<TSerStockForm>(nullptr, session);
    return std::make_unique<TGenStockForm>(nullptr, session);
}

// A shown view together with the fake services behind it. The seed only fills the fakes; the view
// stays empty until a test calls Reload, which leaves time to change the fake data or switch on a
// failure first.
struct View {
    // Must stay declared before form: the form is built with a reference to this session, and
    // members are destroyed in reverse order, so the form goes while its session still exists.
    FakeStockSession fake;
    std::unique_ptr<TStockForm> form;
    explicit View(bool serial = false) : form(makeView(serial, fake.session)) {
        seed(fake);
        // A fixed size, since the pixel checks in createdEmptyWithItsDesign depend on it and the
        // simulated clicks need rows that are laid out.
        form->resize(1600, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Lets a test write v-> for the form and v. for the fakes, as in v->Reload() followed by
    // v.fake.stock->listCalls.
    TStockForm* operator->() const { return form.get(); }
};

// Shared by the data functions that run a test once for each view. The column name must match the
// QFETCH(bool, serial) in those tests, since Qt Test looks it up by name at run time.
void addKinds() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("general") << false;
    QTest::newRow("serialised") << true;
}

} // namespace

// Qt Test calls initTestCase once, init before each test function and data row, and
// cleanupTestCase at the end. The tests share the settings directory with its layout files and the
// two reset flags, so init puts both back to a known state.
class tst_views_stock : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    // Null until demoDataOnTheServer starts the server. It is a member and not a local of that
    // test so that cleanupTestCase can stop the process even when a failed check has left the test
    // early.
    std::unique_ptr<ServerProcess> server_;

    QString layoutFile(const QString& name) const { return config_->layoutFilePath(name); }
    // Deletes the saved column layouts of both views, for stock and documents. The result of
    // remove is ignored because a missing file is the normal case, for instance before the first
    // test.
    void removeLayouts() {
        for (const char* name : {"vstGenStock", "vstGenDocs", "vstSerStock", "vstSerDocs"})
            QFile::remove(layoutFile(name));
    }

private slots:
    // Keeps the settings, and with them the layout files, in the scratch directory of the test
    // run. layoutFile goes through config_, so it can't be used before this has run.
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
    }
    // The server is checked for null because a run of selected tests may never have started it.
    // config_ itself is released later, together with the test object.
    void cleanupTestCase() {
        SetConfig(nullptr);
        if (server_) server_->stop();
    }
    // A flag left set would make the next SaveLayouts delete the stock layout, and a layout file
    // left behind would change the columns a new view starts with. Either would let one test
    // decide the outcome of another.
    void init() {
        GenStockResetLayout = SerStockResetLayout = false;
        removeLayouts();
    }

    void createdEmptyWithItsDesign_data() { addKinds(); }
    // Looks at a view that has been shown but never reloaded: the design, the zero counts and the
    // menus have to be right before any data arrives.
    void createdEmptyWithItsDesign() {
        QFETCH(bool, serial);
        View v(serial);
        // Building and showing a view must not call a service at all; the first request belongs to
        // Reload.
        QCOMPARE(v.fake.calls(), std::size_t(0));
        // Only the lowest bit is set, which is the set {ssActive}: statusSetReloadsOnlyWhenChanged
        // sets that same set again and sees no reload. All three statuses together give 7.
        QCOMPARE(v->StatusSet().bits(), std::uint8_t(1));
        // The serialised view has its extra column at the end, at index 19. Indexes 0 to 18
        // therefore mean the same in both views, and the other tests can use one column number for
        // either.
        QCOMPARE(v->vstStock->ColumnCount(), serial ? 20 : 19);
        QCOMPARE(v->vstStock->ColumnText(18), QString("Edited On"));
        if (serial) QCOMPARE(v->vstStock->ColumnText(19), QString("Serial No"));
        QCOMPARE(v->vstStock->ColumnWidth(4), v->vstStock->ColumnWidth(11)); // Description and Notes alike
        QVERIFY(v->vstStock->ColumnWidth(4) > 2 * v->vstStock->ColumnWidth(1));
        QCOMPARE(v->vstDocs->ColumnCount(), 13);
        QCOMPARE(v->vstDocs->ColumnText(2), QString("File Name"));
        // Columns 0 to 9 are shown and the last three, 10 to 12, exist but start hidden.
        for (int c = 0; c < 13; ++c)
            QCOMPARE(v->vstDocs->IsColumnVisible(c), c < 10);
        QCOMPARE(v->vstStock->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(v->vstDocs->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(v->PanelText(0), QString("Stock Records = 0"));
        QCOMPARE(v->PanelText(1), QString("Doc Records = 0"));
        QCOMPARE(v->PanelText(2), QString());
        // These pixel values are measured in the 1600 by 900 window that View sets up; another
        // size there would need other numbers here.
        QCOMPARE(v->vstStock->height(), 400);
        QCOMPARE(v->spl_Stock->handleWidth(), 12);
        QCOMPARE(v->spl_Docs->handleWidth(), 5);
        QCOMPARE(v->vstDocs->width(), serial ? 871 : 876);

        // The picture pane: in place, empty, with each view's looks.
        auto* image = v->findChild<QLabel*>("Image1");
        QVERIFY(image && image->parent() == v->findChild<QFrame*>("pnl_Image"));
        QVERIFY(image->pixmap().isNull());
        QCOMPARE(v->pnl_Image->frameShadow(), serial ? QFrame::Raised : QFrame::Sunken);
        QCOMPARE(v->pnl_Image->lineWidth(), 3);
        QCOMPARE(v->pnl_Image->layout()->contentsMargins().left(), serial ? 0 : 10);
        QCOMPARE(bool(image->alignment() & Qt::AlignHCenter), !serial);

        // The batch edits stand disabled while no row is selected; add-to-job
        // says why it cannot.
        for (const char* name :
             {"act_Batch_Bin", "act_Batch_Category", "act_Batch_Manufact", "act_Batch_ModelNo",
              "act_Batch_Notes", "act_Batch_Supplier", "act_Batch_Unit"}) {
            // Looked up by object name, so renaming an action object breaks this even if the
            // member keeps its name. The name is passed on as the failure message, which tells
            // which of the seven actions was missing or enabled.
            auto* a = v->findChild<QAction*>(name);
            QVERIFY2(a && !a->isEnabled(), name);
        }
        QVERIFY(v->act_AddToJob->isEnabled());
        QCOMPARE(v->act_Stock_Edit->toolTip(), QString("Edit the selected stock item"));
        QVERIFY(!v->act_Stock_Delete->icon().isNull());

        const QString batch = "Batch(Bins,Categories,Manufacturers,Model Nos,Notes,Suppliers,Units)";
        const QString reset = "Reset(Reset Stock Columns)";
        if (serial)
            QCOMPARE(menuCaptions(v->pum_Stock),
                     (QStringList{"&Add", "&Edit", "&Delete", "-", "Stock History...", "-", batch, "-", reset, "-", "Add to Job", "-",
                                  "Copy", "Export..."}));
        else
            QCOMPARE(menuCaptions(v->pum_Stock),
                     (QStringList{"&Add", "&Edit", "&Delete", "-", "Stock History...", "-", "Add To Job ...", "-", batch, "-", "At or Below Minimum",
                                  "Reorder Report...", "-", reset,
                                  "-", "Copy", "Export..."}));
        QCOMPARE(menuCaptions(v->pum_Docs), (QStringList{"&Open Document", "Add Document", "Delete Document",
                                                         "-", "Copy", "Export..."}));
    }

    void reloadAsksOnlyForItsOwnType_data() { addKinds(); }
    void reloadAsksOnlyForItsOwnType() {
        QFETCH(bool, serial);
        View v(serial);
        MessageRecorder messages;
        v->Reload();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(1));
        // The view names its stock type in the request itself. The fake holds both kinds, so a
        // view that asked for the wrong one would list the other view's items.
        QCOMPARE(v.fake.stock->listCalls[0].type, serial ? stSerialized : stGeneral);
        QCOMPARE(v.fake.stock->listCalls[0].set.bits(), std::uint8_t(1));
        // Of the four general items only 1 and 2 are active, so 3 and 4 are missing under the
        // default status set. Both serialised items are active.
        const TIDDynArray listed = serial ? TIDDynArray{11, 12} : TIDDynArray{1, 2};
        // One request carries the IDs of all listed items, rather than one request for each item.
        // Having all documents at hand is what later lets a change of selection filter them
        // without another call.
        QCOMPARE(v.fake.docs->askedFor, std::vector<TIDDynArray>{listed});
        QCOMPARE(v->StockIDs(), listed);
        QCOMPARE(visibleIDs(v->vstStock), std::vector<TID>(listed.begin(), listed.end()));
        // Nothing remembered yet: the first item is selected and its documents shown.
        QCOMPARE(v->RememberedStockID(), listed[0]);
        QCOMPARE(v->CurrentStockID(), listed[0]);
        // The general view has loaded three documents, 101, 102 and 201, but shows the two of item
        // 1. The panel text below counts the shown ones, so it says 2 and not 3.
        QCOMPARE(visibleIDs(v->vstDocs), (serial ? std::vector<TID>{1101} : std::vector<TID>{101, 102}));
        QCOMPARE(v->PanelText(0), QString("Stock Records = 2"));
        QCOMPARE(v->PanelText(1), QString("Doc Records = %1").arg(serial ? 1 : 2));
    }

    void reloadFailures_data() {
        QTest::addColumn<bool>("stockFails");
        QTest::newRow("stock") << true;
        QTest::newRow("documents") << false;
    }
    void reloadFailures() {
        QFETCH(bool, stockFails);
        View v;
        // A good reload comes first so that there is old data to lose. Failing on an empty view
        // could not show whether stale rows are cleared.
        v->Reload(); // item 1 and its two documents shown
        (stockFails ? v.fake.stock->listOk : v.fake.docs->listOk) = false;
        MessageRecorder messages;
        v->Reload();
        QCOMPARE(messages.texts,
                 QStringList{stockFails ? "Error retrieving Stock" : "Error retrieving Stock Documents"});
        // One document request from each of the two reloads. Even when the stock request fails the
        // second one is made, with an empty list of IDs.
        QCOMPARE(v.fake.docs->askedFor.size(), std::size_t(2)); // the reload went on
        if (stockFails) {
            // No document of the earlier reload is listed again without its item.
            QCOMPARE(v.fake.docs->askedFor.back(), TIDDynArray{});
            QCOMPARE(v->vstStock->NodeCount(), 0);
            QCOMPARE(v->PanelText(0), QString("Stock Records = 0"));
        } else {
            // A failure of the documents leaves the stock list intact; only the document list and
            // its count fall to zero.
            QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{1, 2}));
            QCOMPARE(v->PanelText(0), QString("Stock Records = 2"));
        }
        QCOMPARE(v->vstDocs->NodeCount(), 0);
        QCOMPARE(v->PanelText(1), QString("Doc Records = 0"));
        // The next good reload shows everything again.
        v.fake.stock->listOk = v.fake.docs->listOk = true;
        v->Reload();
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{101, 102}));
    }

    void levelColours_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("red");
        // Any ordered comparison with a NaN is false, so "level at or below minimum" does not hold
        // when either side is one, and the row gets the normal colour instead of red.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("at the minimum") << 5.0 << 5.0 << true;
        QTest::newRow("one above") << 6.0 << 5.0 << false;
        QTest::newRow("below") << 1.5 << 2.0 << true;
        // Guards against comparing rounded values: 2.25 rounded to a whole number would be 2,
        // equal to the minimum, and the row would wrongly turn red.
        QTest::newRow("a fraction above") << 2.25 << 2.0 << false;
        QTest::newRow("level not a number") << nan << 5.0 << false;
        QTest::newRow("minimum not a number") << 0.0 << nan << false;
    }
    void levelColours() {
        QFETCH(double, level);
        QFETCH(double, minimum);
        QFETCH(bool, red);
        const TOrmStock s = stockItem(1, stGeneral, level, minimum);
        const QColor expected = red ? QColor(0xFF, 0x97, 0x97) : QColor(0x99, 0xD9, 0xFB);
        // The rule is a static function of the record alone, so it can be checked without a view.
        // The second half of the test then asks the list's own colour callback for the same record
        // after a reload.
        QCOMPARE(TStockForm::vstStockBeforeCellPaint(s).value(), expected);
        // And the list paints its rows with that rule.
        View v;
        v.fake.stock->stock = {s};
        v->Reload();
        TOrmStock* listed = v->StockList().Record(0);
        QCOMPARE(v->vstStock->onRowColour(listed).value(), expected);
    }

    void selectionFiltersDocumentsWithoutACall() {
        View v;
        v->Reload();
        // Taken after the reload, so the later comparisons with it show that clicks and filter
        // typing are served from what is already loaded.
        const std::size_t calls = v.fake.calls();
        clickRow(v->vstStock, 1);
        QCOMPARE(v->CurrentStockID(), TID(2));
        QCOMPARE(v->RememberedStockID(), TID(2));
        QCOMPARE(visibleIDs(v->vstDocs), std::vector<TID>{201});
        QCOMPARE(v->PanelText(1), QString("Doc Records = 1"));
        clickRow(v->vstStock, 0);
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{101, 102}));
        QCOMPARE(v->PanelText(1), QString("Doc Records = 2"));
        QCOMPARE(v.fake.calls(), calls);

        // The filter acts on the stock list only; the count stays the total.
        QTest::keyClicks(v->pnl_Filter->edt_Filter, "usb");
        // The filter ignores letter case: "usb" keeps "USB cable" and drops "HDMI cable". Item 1
        // is out of sight from here on but remains the selected one.
        QCOMPARE(visibleIDs(v->vstStock), std::vector<TID>{2});
        QCOMPARE(v->PanelText(0), QString("Stock Records = 2"));
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{101, 102})); // item 1 is still current
        QCOMPARE(v.fake.calls(), calls);
        // A reload keeps the filter; the hidden item stays selected.
        v->Reload();
        QCOMPARE(visibleIDs(v->vstStock), std::vector<TID>{2});
        // Selection is kept by ID in the list and not by shown row, so a reload can restore it for
        // an item that the filter hides.
        QCOMPARE(v->StockList().SelectedID(), TID(1));
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{101, 102}));
        QTest::mouseClick(v->pnl_Filter->btn_FilterClear, Qt::LeftButton);
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{1, 2}));
    }

    void deletedItemLeavesNoSelection() {
        View v;
        v->Reload();
        clickRow(v->vstStock, 1);
        // Removed behind the view's back, after item 2 was selected. The next reload finds the
        // remembered ID no longer in the answer.
        std::erase_if(v.fake.stock->stock, [](const TOrmStock& s) { return s.ID == 2; });
        v->Reload();
        QCOMPARE(visibleIDs(v->vstStock), std::vector<TID>{1});
        // The view does not fall back to the first row here, as it does on a first reload when
        // nothing is remembered. Otherwise Edit or Delete could hit an item the user never picked.
        QCOMPARE(v->vstStock->SelectedCount(), 0);
        QCOMPARE(visibleIDs(v->vstDocs), std::vector<TID>{});
        QCOMPARE(v->PanelText(1), QString("Doc Records = 0"));
        MessageRecorder messages;
        // The action is still enabled, since no popup has been opened to disable it, so the
        // trigger reaches the check for a selected record and gives the message.
        v->act_Stock_Edit->trigger();
        QCOMPARE(messages.texts, QStringList{"Please select a record first"});
    }

    void statusSetReloadsOnlyWhenChanged() {
        View v;
        v->Reload();
        clickRow(v->vstStock, 1);
        // The set equals the current one, so the call must return without a request; the count
        // stays at the one from Reload.
        v->SetStatusSet({ssActive});
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(1));
        v->SetStockStatusSet(TStockStatusSet::all()); // as the main window's toggle does
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(2));
        QCOMPARE(v.fake.stock->listCalls.back().set.bits(), std::uint8_t(7));
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{1, 2, 3, 4}));
        // Item 2 was clicked before the set was widened, and it is still selected after the reload
        // that brought in items 3 and 4.
        QCOMPARE(v->StockList().SelectedID(), TID(2));
        v->SetStockStatusSet(TStockStatusSet::all());
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(2));
        v->SetStatusSet({ssActive});
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{1, 2}));
    }

    void popupWithSeveralRowsSelected() {
        View v;
        // A third active item, so that there is a row 2, outside the pair selected first, for the
        // single selection at the end of the test.
        v.fake.stock->stock.push_back(stockItem(5, stGeneral, 9, 1));
        v->Reload();
        // The reload has already selected row 0. The Ctrl click adds row 1 to it, where a plain
        // click would have replaced it.
        clickRow(v->vstStock, 1, Qt::ControlModifier); // rows 0 and 1
        QCOMPARE(v->vstStock->SelectedCount(), 2);
        QCOMPARE(v->CurrentStockID(), TID(2)); // the row clicked last
        const QPoint at = rowCentre(v->vstStock, 1);
        // A real context menu event goes to the viewport here, which also covers the way from the
        // event to the popup handler. The second popup below calls the handler directly.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, v->vstStock->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->vstStock->viewport(), &menu);
        QVERIFY(v->pum_Stock->isVisible());
        QVERIFY(v->act_Stock_Add->isEnabled());
        QVERIFY(!v->act_Stock_Edit->isEnabled() && !v->act_Stock_Delete->isEnabled());
        QVERIFY(v->act_AddToJob->isEnabled() && v->act_Batch_Bin->isEnabled()); // rows to work on
        v->pum_Stock->hide();

        clickRow(v->vstStock, 2);
        QCOMPARE(v->vstStock->SelectedCount(), 1);
        v->vstStockGetPopupMenu(v->vstStock->viewport()->mapToGlobal(rowCentre(v->vstStock, 2)));
        // The same two actions were disabled by the first popup. Each opening has to work out the
        // enabled state afresh from the current selection, or Edit and Delete would stay disabled
        // for good.
        QVERIFY(v->act_Stock_Edit->isEnabled() && v->act_Stock_Delete->isEnabled());
        v->pum_Stock->hide();
    }

    // The popup leaves Edit disabled with no row or several rows selected,
    // and a disabled action ignores a trigger: a double click on a row edits
    // that row all the same, also one with Ctrl that leaves another row
    // selected before it.
    void doubleClickEditsTheRowAfterAnyPopup_data() {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("several"); // the popup opened with several rows selected, else none
        for (const bool serial : {false, true})
            for (const bool several : {true, false})
                QTest::newRow(
                    qPrintable(QString("%1, popup with %2 selected")
                                   .arg(serial ? "serialised" : "general", several ? "several" : "none")))
                    << serial << several;
    }
    void doubleClickEditsTheRowAfterAnyPopup() {
        QFETCH(bool, serial);
        QFETCH(bool, several);
        View v(serial);
        v->Reload();
        const TID first = serial ? 11 : 1, second = serial ? 12 : 2;
        // Opens the popup with two rows or none selected, checks that this left Edit disabled, and
        // closes it. With several it Ctrl clicks whichever of rows 0 and 1 is not yet selected, so
        // it needs exactly one of them selected on entry; a Ctrl click on the selected row would
        // deselect it.
        auto popup = [&] {
            if (several)
                clickRow(v->vstStock, v->vstStock->RowOfNode(v->vstStock->FirstSelectedNode()) == 0 ? 1 : 0,
                         Qt::ControlModifier);
            else
                v->vstStock->ClearSelectionNodes();
            QCOMPARE(v->vstStock->SelectedCount(), several ? 2 : 0);
            v->vstStockGetPopupMenu(v->vstStock->viewport()->mapToGlobal(rowCentre(v->vstStock, 0)));
            QVERIFY(!v->act_Stock_Edit->isEnabled());
            v->pum_Stock->hide();
        };
        // Captured by value: a dialog that never came leaves its poll behind.
        auto titles = std::make_shared<QStringList>();
        auto cancel = [titles](TStock_AddEditDelete* d) {
            *titles << d->windowTitle();
            d->btn_Cancel->click();
        };
        popup();
        // Has to be set up before the double click: the dialog is modal, so control does not come
        // back to this test until something closes it.
        whenModal<TStock_AddEditDelete>(cancel);
        DoubleClick(v->vstStock->viewport(), rowCentre(v->vstStock, 1));
        QCOMPARE(*titles, QStringList{QString("Edit Stock (%1)").arg(second)});

        // Brings the selection back to row 0 alone, which popup needs. The click after popup does
        // so once more, so that the Ctrl double click on row 1 ends with both rows selected.
        clickRow(v->vstStock, 0);
        popup();
        clickRow(v->vstStock, 0);
        whenModal<TStock_AddEditDelete>(cancel);
        DoubleClick(v->vstStock->viewport(), rowCentre(v->vstStock, 1), Qt::ControlModifier);
        QCOMPARE(v->vstStock->SelectedCount(), 2);
        // With both rows selected the list reports the first one as its SelectedID, in the general
        // view item 1, while the dialog has to open for item 2. An edit that relied on SelectedID
        // would open the wrong item.
        QCOMPARE(v->StockList().SelectedID(), first);
        QCOMPARE(titles->value(1), QString("Edit Stock (%1)").arg(second)); // the row clicked, not the first
    }

    void editAndDeleteInItsOwnEditor_data() { addKinds(); }
    void editAndDeleteInItsOwnEditor() {
        QFETCH(bool, serial);
        View v(serial);
        v->Reload();
        const TID second = serial ? 12 : 2;
        // The class name from the meta object includes the namespace, so it is spelled out here in
        // full.
        const QString dialogClass =
            serial ? "vantorly::Tfrm_SerStock_AddEditDelete" : "vantorly::Tfrm_GenStock_AddEditDelete";
        struct Seen {
            QString dialogClass, title;
        } seen;
        // Double clicks the second row and closes the editor with OK or Cancel, noting the
        // dialog's class and title on the way. It waits for the exact editor class of the view, so
        // an editor of the other kind would not be handled.
        auto edit = [&](bool ok) {
            auto act = [&seen, ok](TStock_AddEditDelete* d) {
                seen = {QString::fromLatin1(d->metaObject()->className()), d->windowTitle()};
                (ok ? d->btn_Ok : d->btn_Cancel)->click();
            };
            if (serial)
                whenModal<Tfrm_SerStock_AddEditDelete>(act);
            else
                whenModal<Tfrm_GenStock_AddEditDelete>(act);
            DoubleClick(v->vstStock->viewport(), rowCentre(v->vstStock, 1));
        };
        // Cancelled: nothing changes, nothing is reloaded.
        edit(false);
        QCOMPARE(seen.dialogClass, dialogClass);
        QCOMPARE(seen.title, QString("Edit Stock (%1)").arg(second));
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(1));
        // Accepted: the server got the clicked item and the view reloads.
        edit(true);
        // One update in total, so the cancelled edit before it sent nothing.
        QCOMPARE(v.fake.stock->updated.size(), std::size_t(1));
        QCOMPARE(v.fake.stock->updated[0].ID, second);
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(2));
        QCOMPARE(v->StockList().SelectedID(), second);

        // Delete the first row: confirmed, the item is gone after the reload.
        clickRow(v->vstStock, 0);
        // The recorder is told to answer yes, so the delete question is confirmed without a user.
        // It stays in place to the end of the test and collects the later messages too, which is
        // why those are read with last().
        MessageRecorder yes(true);
        v->act_Stock_Delete->trigger();
        QCOMPARE(yes.kinds.value(0), QString("question"));
        QCOMPARE(v.fake.stock->deleted, std::vector<TID>{serial ? 11 : 1});
        QCOMPARE(visibleIDs(v->vstStock), std::vector<TID>{second});
        // Nothing selected after the reload: the deleted item was the remembered one.
        v->act_Stock_Delete->trigger();
        QCOMPARE(yes.texts.last(), QString("Please select a record first"));
        // Refused by the server: the message, and no reload.
        v.fake.stock->deleteOk = false;
        clickRow(v->vstStock, 0);
        v->act_Stock_Delete->trigger();
        QCOMPARE(yes.texts.last(), QString("Error Deleting Stock"));
        // The three list calls are the first Reload, the accepted edit and the confirmed delete.
        // Neither the delete without a selection nor the refused one has added to them.
        QCOMPARE(v.fake.stock->listCalls.size(), std::size_t(3));
    }

    // A scanned label: the model or serial number, then Enter. Rows 1 and 2
    // (11 and 12) are selected before the scan.
    void scannedNumberSelectsTheItem_data() {
        // An empty filterAfter stands for a scan that found exactly one item: the filter is
        // cleared and that item selected. In the other cases the text stays as a filter. "HD-100"
        // matches items 1 and 2 and selects the first, while "USB" is only part of two model
        // numbers and leaves the selection at 1 and 2.
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("filterAfter");
        QTest::addColumn<std::vector<TID>>("shown"); // with the filter emptied: every row
        QTest::addColumn<std::vector<TID>>("selected");
        QTest::addColumn<bool>("belowTheView"); // the first selected row is out of view before the scan
        // USB-C is also part of USB-C2: only the whole number is a match.
        QTest::newRow("model number") << false << "USB-C"
                                      << "" << std::vector<TID>{} << std::vector<TID>{3} << false;
        QTest::newRow("model number, letter case ignored")
            << false << "usb-c2"
            << "" << std::vector<TID>{} << std::vector<TID>{4} << false;
        QTest::newRow("several items of one model number")
            << false << "HD-100"
            << "HD-100" << std::vector<TID>{1, 2} << std::vector<TID>{1} << false;
        QTest::newRow("part of model numbers")
            << false << "USB"
            << "USB" << std::vector<TID>{3, 4} << std::vector<TID>{1, 2} << false;
        QTest::newRow("far down the list") << false << "F139"
                                           << "" << std::vector<TID>{} << std::vector<TID>{139} << true;
        QTest::newRow("serial number") << true << "SN-0002"
                                       << "" << std::vector<TID>{} << std::vector<TID>{12} << false;
        QTest::newRow("serial number, letter case ignored")
            << true << "SN-0003"
            << "" << std::vector<TID>{} << std::vector<TID>{13} << false;
        QTest::newRow("model number of several serialised items")
            << true << "x1"
            << "x1" << std::vector<TID>{11, 12} << std::vector<TID>{11} << false;
        QTest::newRow("no such number") << true << "SN-9"
                                        << "SN-9" << std::vector<TID>{} << std::vector<TID>{11, 12} << false;
        // Only the items listed count: the discontinued one is not loaded.
        QTest::newRow("item not listed")
            << true << "SN-0004"
            << "SN-0004" << std::vector<TID>{} << std::vector<TID>{11, 12} << false;
    }
    void scannedNumberSelectsTheItem() {
        QFETCH(bool, serial);
        QFETCH(QString, scan);
        QFETCH(QString, filterAfter);
        QFETCH(std::vector<TID>, shown);
        QFETCH(std::vector<TID>, selected);
        QFETCH(bool, belowTheView);
        View v(serial);
        auto item = [](TID id, TStockType type, std::string model, std::string serialNo,
                       TStockStatus status = ssActive) {
            TOrmStock s = stockItem(id, type, 5, 1, status);
            s.ModelNo = std::move(model);
            s.SerialNo = std::move(serialNo);
            return s;
        };
        v.fake.stock->stock = {item(1, stGeneral, "HD-100", ""),
                               item(2, stGeneral, "hd-100", ""),
                               item(3, stGeneral, "USB-C", ""),
                               item(4, stGeneral, "USB-C2", ""),
                               item(11, stSerialized, "X1", "SN-0001"),
                               item(12, stSerialized, "X1", "SN-0002"),
                               item(13, stSerialized, "T14", "sn-0003"),
                               item(14, stSerialized, "T14", "SN-0004", ssDiscontinued)};
        // Forty general items, F100 to F139, follow the four above, so F139 is the last of 44
        // rows. The serialised view does not list them.
        for (TID id = 100; id < 140; ++id) // more rows than the list shows at once
            v.fake.stock->stock.push_back(item(id, stGeneral, std::to_string(id).insert(0, 1, 'F'), ""));
        v->Reload();
        // The reload has selected the first item by itself. Clearing first makes the starting
        // selection exactly rows 0 and 1, with row 1 selected last.
        v->vstStock->ClearSelectionNodes();
        v->vstStock->SelectNode(0);
        v->vstStock->SelectNode(1);
        QCOMPARE(v->SelectedStockIDs(), (serial ? TIDDynArray{11, 12} : TIDDynArray{1, 2}));
        const int target = v->StockList().FindNode(selected.front());
        // Checks the starting point: if F139 were already in view, the check after the scan would
        // say nothing about scrolling to it.
        QCOMPARE(!vantorly::testing::rowInView(v->vstStock, target), belowTheView);

        const auto outcome = vantorly::testing::scanInto(v->pnl_Filter->edt_Filter, scan);
        QVERIFY(outcome.typedIntoFilter);
        QCOMPARE(outcome.dialog, QString()); // an item is only selected, never opened
        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(v->pnl_Filter->edt_Filter->text(), filterAfter);
        if (filterAfter.isEmpty()) {
            // With the filter emptied the model shows as many rows as there are loaded nodes, so
            // no item is still held back.
            QCOMPARE(v->vstStock->model()->rowCount(), v->vstStock->NodeCount());
            QVERIFY(vantorly::testing::rowInView(v->vstStock, target));
        } else
            QCOMPARE(visibleIDs(v->vstStock), shown);
        QCOMPARE(v->SelectedStockIDs(), TIDDynArray(selected.begin(), selected.end()));
        // Where the scan found nothing the selection is still {11, 12}, and 12 is current because
        // SelectNode(1) came last. After a hit there is a single ID, which is first and last at
        // once.
        QCOMPARE(v->CurrentStockID(), selected.back()); // the row selected last
    }

    void sortsByNumbersAndStatusOrder() {
        View v;
        v.fake.stock->stock = {stockItem(1, stGeneral, 10, 0, ssObsolete), stockItem(2, stGeneral, 9, 0),
                               stockItem(3, stGeneral, 100, 0, ssDiscontinued),
                               stockItem(4, stGeneral, 9.5, 0, ssActive)};
        // Widening the set reloads by itself, so no call of Reload is needed. Without it the
        // obsolete and discontinued items would not be listed.
        v->SetStatusSet(TStockStatusSet::all());
        clickHeader(v->vstStock, 7); // Level
        // By number the levels run 9, 9.5, 10, 100, which gives items 2, 4, 1, 3. Sorted as text,
        // 10 and 100 would come before 9.
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{2, 4, 1, 3}));
        clickHeader(v->vstStock, 12); // Status
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{2, 4, 3, 1}));
        // A Ctrl click adds the column as a further sort key and a second one reverses it. Status
        // stays the first key, so only the active items 2 and 4 change places: 9.5 now comes
        // before 9.
        clickHeader(v->vstStock, 7, Qt::ControlModifier); // ties of Active broken by level
        clickHeader(v->vstStock, 7, Qt::ControlModifier); // ... descending
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{4, 2, 3, 1}));
    }

    void sortsLongTextsPastTheirPrefix() {
        // Texts longer than the sort's cached prefix, alike in their first
        // fifteen bytes: the whole texts decide, in each key's direction.
        View v;
        auto item = [](TID id, const char* category, const char* descr) {
            TOrmStock s = stockItem(id, stGeneral, 1, 0);
            s.Category = category;
            s.Descr = descr;
            return s;
        };
        // "Bulk category 1" is exactly fifteen bytes long and is also the start of "Bulk category
        // 12" and "Bulk category 13". A sort that stopped at the prefix would take all five
        // categories as equal.
        v.fake.stock->stock = {item(1, "Bulk category 12", "Generated stock item 1 b"),
                               item(2, "Bulk category 1", "Generated stock item 1 a"),
                               item(3, "Bulk category 12", "Generated stock item 1 c"),
                               item(4, "Bulk category 13", "Generated stock item 1 a"),
                               item(5, "Bulk category 12", "Generated stock item 1 a")};
        v->Reload();
        clickHeader(v->vstStock, 1); // Category
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{2, 1, 3, 5, 4}));
        clickHeader(v->vstStock, 4, Qt::ControlModifier); // then Description ...
        clickHeader(v->vstStock, 4, Qt::ControlModifier); // ... descending
        // Only items 1, 3 and 5 share a category, so the descending descriptions reorder just
        // those: c, b, a gives 3, 1, 5. Items 2 and 4 keep their places at either end.
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{2, 3, 1, 5, 4}));
        clickHeader(v->vstStock, 1); // Category alone, descending
        // A plain click drops the second key and, as Category was already the first, turns its
        // direction. The three equal items stay in the order 3, 1, 5 of the sort before, so ties
        // keep their present order and don't fall back to the ID.
        QCOMPARE(visibleIDs(v->vstStock), (std::vector<TID>{4, 3, 1, 5, 2}));
    }

    // The main window gives the width when it is first shown, before it is
    // maximised: the list keeps that share of the window's width as the
    // window grows and shrinks, also while its tab is not shown, until the
    // user drags the handle.
    void docListWidthFromTheMainWindow_data() { addKinds(); }
    void docListWidthFromTheMainWindow() {
        QFETCH(bool, serial);
        // Declared before window so that it outlives it: the view ends up as a descendant of the
        // window and is destroyed along with it.
        FakeStockSession fake;
        seed(fake);
        QWidget window;
        auto* pages = new QTabWidget(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pages);
        pages->addTab(new QWidget, "Jobs");
        // Ownership passes to the tab widget with addTab below, so the pointer is released here;
        // keeping the unique_ptr would delete the view twice.
        TStockForm* v = makeView(serial, fake.session).release();
        pages->addTab(v, "Stock");
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Integer division comes first: 1000 / 3 is 333, times 2 is 666. The share kept is thus
        // 666 of 1000, and a width of 1500 gives 999.
        v->SetDocListWidth(1000 / 3 * 2); // as the main window does when it is shown
        pages->setCurrentIndex(1);
        // The wait is needed because the new width may be applied only once the page is shown and
        // its layout events have been handled.
        QTRY_COMPARE(v->vstDocs->width(), 666);
        pages->setCurrentIndex(0);
        window.resize(1920, 1080); // maximised, on another tab
        pages->setCurrentIndex(1);
        QTRY_COMPARE(v->vstDocs->width(), 1279); // 666 / 1000 of 1920
        window.resize(1500, 900);
        QTRY_COMPARE(v->vstDocs->width(), 999);
        // Dragged by the user: that share from then on.
        QSplitterHandle* handle = v->spl_Docs->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
        // The move is built by hand to carry the left button as held while no button changed,
        // which is how Qt reports a drag. Going 249 pixels to the left takes the list from 999 to
        // 750, half of the 1500 wide window, and half of 1000 is then 500.
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip - QPoint(249, 0)),
                         handle->mapToGlobal(QPointF(grip - QPoint(249, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &drag);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip - QPoint(249, 0));
        QCOMPARE(v->vstDocs->width(), 750);
        window.resize(1000, 700);
        QTRY_COMPARE(v->vstDocs->width(), 500);
    }

    void resetAndRestart_data() { addKinds(); }
    void resetAndRestart() {
        QFETCH(bool, serial);
        const QString stockLayout = serial ? "vstSerStock" : "vstGenStock";
        const QString docLayout = serial ? "vstSerDocs" : "vstGenDocs";
        {
            // Each block stands for one run of the program: its view is gone at the closing brace,
            // and the next one can learn of the layout only from the files.
            View v(serial); // the user's layout: a stock and a document column hidden
            v->vstStock->SetColumnVisible(2, false);
            v->vstDocs->SetColumnVisible(5, false);
            v->SaveLayouts();
        }
        // Makes sure there was a file to begin with; without this its absence further down would
        // mean nothing.
        QVERIFY(QFile::exists(layoutFile(stockLayout)));
        {
            View v(serial);
            QVERIFY(!v->vstStock->IsColumnVisible(2));
            MessageRecorder messages;
            v->act_ResetStockColumns->trigger();
            QCOMPARE(messages.texts, QStringList{"Restart application for changes to take effect"});
            QCOMPARE(serial ? SerStockResetLayout : GenStockResetLayout, true);
            QCOMPARE(serial ? GenStockResetLayout : SerStockResetLayout, false); // each view its own
            QVERIFY(!v->vstStock->IsColumnVisible(2));                           // nothing changes on screen
            // With the flag set, saving deletes the stock layout instead of writing it. The
            // document layout is not affected, as the two file checks after the block show.
            v->SaveLayouts();
            QCOMPARE(messages.texts.size(), 1); // the file was there to delete
        }
        QVERIFY(!QFile::exists(layoutFile(stockLayout)));
        QVERIFY(QFile::exists(layoutFile(docLayout)));
        // In a real restart the flags start out false again. Here the process goes on, so they are
        // cleared by hand before the view of the next run is made.
        GenStockResetLayout = SerStockResetLayout = false; // the next start
        View v(serial);
        QVERIFY(v->vstStock->IsColumnVisible(2));
        QVERIFY(!v->vstDocs->IsColumnVisible(5)); // the document layout is never reset
    }

    // ---- against the reference server ------------------------------------------

    void demoDataOnTheServer() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        services::Session session(services::Endpoint{"127.0.0.1", server_->port()});
        QVERIFY(session.Connect());
        // The service gets the digest of the password and not the password itself. GetUser then
        // fills the session's CurrentUser, so the views work with a complete login.
        QVERIFY(session.Authenticate(ServerProcess::AdminUser,
                                     PasswordDigest(ServerProcess::AdminPassword).toStdString()));
        QVERIFY(session.UserService->GetUser(ServerProcess::AdminUser,
                                             PasswordDigest(ServerProcess::AdminPassword).toStdString(),
                                             *session.CurrentUser));
        struct Seen {
            int rows = 0, red = 0, docs = 0, allRows = 0;
            bool ownTypeOnly = true;
        };
        // Reloads the view under its default status set and counts rows, red rows and documents,
        // then widens the set and counts rows again. The order matters: rows has to be taken
        // before SetStatusSet, as that call reloads the list.
        auto look = [&](TStockForm& form) {
            Seen seen;
            form.resize(1600, 900);
            form.show();
            form.Reload();
            seen.rows = form.vstStock->NodeCount();
            // Runs over nodes and not shown rows. No filter is set, so every loaded record is
            // visited, and one of the wrong type is enough to turn ownTypeOnly false for good.
            for (int i = 0; i < seen.rows; ++i) {
                const TOrmStock* s = form.StockList().Record(i);
                seen.ownTypeOnly = seen.ownTypeOnly && s->StockType == form.ViewConfig().stockType;
                if (TStockForm::vstStockBeforeCellPaint(*s) == RowColourRed) ++seen.red;
            }
            seen.docs = form.vstDocs->NodeCount();
            form.SetStatusSet(TStockStatusSet::all());
            seen.allRows = form.vstStock->NodeCount();
            return seen;
        };
        // Both forms come after session in this function and so are destroyed before it, which
        // they need since they hold on to its services.
        TGenStockForm general(nullptr, session);
        const Seen g = look(general);
        TSerStockForm serialised(nullptr, session);
        const Seen s = look(serialised);
        QVERIFY(g.rows > 0 && s.rows > 0);
        QVERIFY(g.ownTypeOnly && s.ownTypeOnly);
        QVERIFY(g.red > 0 && s.red > 0);   // the demo has items at or below their minimum
        QVERIFY(g.docs > 0 && s.docs > 0); // and documents on both kinds
        QVERIFY(s.allRows > s.rows);       // and a serialised item that is not active
        // Only the current item's documents show.
        for (TStockForm* form : {static_cast<TStockForm*>(&general), static_cast<TStockForm*>(&serialised)})
            for (int row = 0; row < form->vstDocs->model()->rowCount(); ++row)
                QCOMPARE(form->DocList().Record(form->vstDocs->NodeOfRow(row))->StockID,
                         form->CurrentStockID());
        QVERIFY(general.PanelText(0).startsWith("Stock Records = "));
        session.Disconnect();

        // The main window's pages hold these views.
        std::unique_ptr<TViewForm> tab(CreateTabView(TTabView::SerStock, nullptr));
        // The factory returns the common base type, so the cast checks which view was really made.
        // It yields null, and a failed check, for any other form.
        QVERIFY(dynamic_cast<TSerStockForm*>(tab.get()));
        tab.reset(CreateTabView(TTabView::GenStock, nullptr));
        QVERIFY(dynamic_cast<TGenStockForm*>(tab.get()));
    }
};

// The moc include below has to stay after the class: a Q_OBJECT class defined in a source file
// needs its generated code in the same file.
VANTORLY_GUI_TEST_MAIN(tst_views_stock)
#include "tst_views_stock.moc"
