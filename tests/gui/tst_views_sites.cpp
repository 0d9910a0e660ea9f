// The sites view and the site dialog. Over fake services: the three list
// calls and their failures, the lower lists and totals following the
// selected site without a call, counts, row colours, the layout files it
// shares with the jobs view. Against the reference server: the site dialog
// through the view (add, edit, delete), with the demo's sites.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_sites_fakes.h"
#include "tst_views_fakes.h"

#include "Doc.AddEditDelete.h"
#include "Jobs.Form.h"
#include "Site.AddEditDelete.h"
#include "Sites.Form.h"
#include "uConfig.h"
#include "uDocumentCache.h"
#include "uFileNameEdit.h"
#include "uFilterStrip.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include "Display.h"
#include "Totals.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Site 1 holds the three lines of the totals example and two documents,
// site 2 one line and one document, site 3 (inactive) nothing.
void seed(FakeSitesSession& s) {
    // The amounts are in ten-thousandths, so 1000000 is 100.00. Site 1 adds up to 100.00 + 2 x
    // 25.00 + 25.00 = 175.00, and 15% VAT brings it to 201.25 (raw 2012500), the figure the reload
    // test expects.
    s.sites->sites = {site(1, "Alpha"), site(2, "Bravo"), site(3, "Charlie", false)};
    // Items and documents of the two sites are interleaved, so a view that ignored the owner and
    // took a contiguous run would fail the ID checks.
    s.items->items = {siteItem(11, 1, 1, 1000000), siteItem(21, 2, 1.5, 100000), siteItem(12, 1, 2, 250000),
                      siteItem(13, 1, 1, 250000)};
    // Within site 1 the file names run against the IDs (101 is b-plan, 102 is a-report), which
    // lets the sorting test tell a sort by name from the loaded order.
    s.docs->docs = {siteDoc(101, 1, "b-plan.pdf"), siteDoc(201, 2, "c-photo.png"),
                    siteDoc(102, 1, "a-report.pdf")};
}

// Walks the model's rows, which are what remains after filtering and in sorted order, and maps
// each row to its node to reach the record. NodeCount, by contrast, still includes the filtered
// records.
std::vector<TID> visibleIDs(TVirtualList* list) {
    std::vector<TID> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.push_back(
            *static_cast<TID*>(list->Record(list->NodeOfRow(row)))); // every record's ID comes first
    return ids;
}

// Returns 0 when nothing is selected. The cast relies on the same rule as above: the ID must stay
// the first member of the record types shown in these lists.
TID selectedID(TVirtualList* list) {
    const void* r = list->SelectedRecord();
    return r ? *static_cast<const TID*>(r) : 0;
}

// Scrolls first because visualRect is in viewport coordinates: for a row outside the visible part,
// the centre would lie outside the viewport and a click there would miss it.
QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void clickRow(TVirtualList* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(list, row));
}

// Aims at the middle of the section, away from the edges where a header starts resizing instead of
// clicking. Nothing is scrolled here, so the column must already be in view and its page must be
// the current one.
void clickHeader(TVirtualList* list, int column, Qt::MouseButton button = Qt::LeftButton) {
    QHeaderView* h = list->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), button, Qt::NoModifier, at);
}

// Turns a raw amount into the text expected in a label, so the tests state amounts and not a
// number format.
QString money(std::int64_t raw) { return QString::fromStdString(MoneyText(Currency::fromRaw(raw))); }

// A view created over seeded fakes (it loads at creation).
struct View {
    // The form is built on a reference to this fake's session, so the fake is declared first:
    // members are destroyed in reverse order and the form goes before the services it uses.
    FakeSitesSession fake;
    std::unique_ptr<TSitesForm> form;
    // The fakes must be filled, and settings such as the VAT rate made, before construction; a
    // later change shows up only after Reload.
    explicit View(const std::function<void(FakeSitesSession&)>& prepare = seed) {
        prepare(fake);
        form = std::make_unique<TSitesForm>(nullptr, fake.session);
        form->resize(1400, 1000);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    TSitesForm* operator->() const { return form.get(); }
};

// The totals cases: the rate in percent (raw), the lines of the one site,
// the amounts expected (raw) and the VAT caption.
struct Line {
    double quantity;
    std::int64_t priceRaw;
};
// Rates and amounts share the four-decimal raw form: 150000 is 15 percent and 10 is 0.0010. The
// VAT product is therefore sub x rate / 1000000 in raw units, for example 1750000 x 150000 /
// 1000000 = 262500.
struct TotalsCase {
    const char* name;
    std::int64_t rateRaw;
    std::vector<Line> lines;
    std::int64_t sub, vat, total;
    const char* caption;
};
const std::vector<TotalsCase>& totalsCases() {
    // The 15.5 case is a tie as well: 100.00 + 3 x 33.33 gives 1999900, whose VAT is 309984.5 raw
    // and goes to the even 309984. In the case of cut line totals, 4 + 4 = 8 and the VAT of 1.2
    // becomes 1; summing before cutting would give 9 instead of 8.
    static const std::vector<TotalsCase> cases = {
        // 100.00 + 50.00 + 25.00, in any order.
        {"three lines at 15",
         150000,
         {{1, 250000}, {1, 1000000}, {2, 250000}},
         1750000,
         262500,
         2012500,
         "VAT (15%)"},
        {"a rate of 15.5", 155000, {{1, 1000000}, {3, 333300}}, 1999900, 309984, 2309884, "VAT (15.5%)"},
        // VAT product 0.0150: half a ten-thousandth, to the even 0.0002. In
        // double precision 150 / 10000 / 100 * 10000 is 1.4999..., which
        // rounds to 0.0001.
        {"tie rounded up to even", 150000, {{1, 10}}, 10, 2, 12, "VAT (15%)"},
        // VAT product 0.0250: the tie stays at the even 0.0002.
        {"tie kept at even", 250000, {{1, 10}}, 10, 2, 12, "VAT (25%)"},
        // A credit line: the ties are symmetric about zero.
        {"negative tie", 150000, {{-1, 10}}, -10, -2, -12, "VAT (15%)"},
        // The line total of 1.5 x 0.0003 (0.00045) is cut to 0.0004 before the sum.
        {"line total cut to four decimals", 150000, {{1.5, 3}, {1.5, 3}}, 8, 1, 9, "VAT (15%)"},
        {"no lines", 150000, {}, 0, 0, 0, "VAT (15%)"},
    };
    return cases;
}

} // namespace

class tst_views_sites : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    // Declared before the session, so that on destruction the session goes first and the server it
    // talks to goes after it.
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<services::Session> session_;

    // Column layouts are kept in files, so one test's hidden columns would carry over into the
    // next form created. The jobs view's own list is included because one test saves that view
    // too.
    void removeLayouts() {
        for (const char* name : {"vstSites", "vstJobDocs", "vstJobItems", "vstJobs"})
            QFile::remove(config_->layoutFilePath(name));
    }

private slots:
    // The settings come first, so that the folders are made under the scratch settings. The server
    // must be running before anyone signs in, since its port is read for that. If a step here
    // fails, Qt Test runs none of the test functions.
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        CreateProgramFolders(); // the document cache
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        // Cleanup also runs after a failed initTestCase, when there may be no session to
        // disconnect.
        if (session_) session_->Disconnect();
        // Clears the global configuration while config_ still owns the object, so no pointer to it
        // is left once the member is destroyed.
        SetConfig(nullptr);
    }
    // Runs before each test function and each data row. The rate is set again because totals()
    // changes it on the shared configuration.
    void init() {
        config_->VAT = Currency::fromRaw(150000);
        removeLayouts();
    }

    // ---- over fake services ----------------------------------------------------

    void loadsAtCreationWithThreeCallsInOrder() {
        View v;
        QCOMPARE(v.fake.log, (CallLog{"ListSites", "ListDocs", "ListSiteItems"}));
        // The view asks for active sites, but the fake just records the flag and returns what it
        // was given. That is why inactive site 3 is listed below and can be used to test the row
        // colours.
        QCOMPARE(v.fake.sites->askedActiveOnly, std::vector<bool>{true});
        const TIDDynArray all{1, 2, 3};
        // Both lower lists are fetched in one call for the IDs of all listed sites. This is what
        // later allows a change of site to be a matter of filtering alone.
        QCOMPARE(v.fake.docs->askedFor, std::vector<TIDDynArray>{all});
        QCOMPARE(v.fake.items->askedFor, std::vector<TIDDynArray>{all});
        QCOMPARE(v->SiteIDs(), all);
        QCOMPARE(v->windowTitle(), QString("Sites"));

        // Nothing remembered yet: the first site and its first item and document.
        QCOMPARE(v->CurrentSiteID(), TID(1));
        QCOMPARE(visibleIDs(v->vstItems), (std::vector<TID>{11, 12, 13})); // server order
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{101, 102}));
        QCOMPARE(selectedID(v->vstItems), TID(11));
        QCOMPARE(selectedID(v->vstDocs), TID(101));
        // The first panel counts the listed sites, while the other two count what belongs to the
        // current site: 3 of the 4 loaded items and 2 of the 3 documents.
        QCOMPARE(v->PanelText(0), QString("Site Records = 3"));
        QCOMPARE(v->PanelText(1), QString("Item Records = 3"));
        QCOMPARE(v->PanelText(2), QString("Doc Records = 2"));

        // The page control, the columns and their hidden owner columns.
        QCOMPARE(v->PageControl1->tabText(0), QString("Items"));
        QCOMPARE(v->PageControl1->tabText(1), QString("Docs"));
        QCOMPARE(v->PageControl1->currentWidget(), v->tsItems);
        QCOMPARE(v->vstSites->ColumnCount(), 8);
        QCOMPARE(v->vstItems->ColumnCount(), 15);
        QCOMPARE(v->vstDocs->ColumnCount(), 13);
        // The owner column keeps the heading "Job ID" although it holds a site ID here. The lower
        // lists use the same layout files as the jobs view, so their column positions have to
        // match.
        QCOMPARE(v->vstItems->ColumnText(13), QString("Job ID"));
        QVERIFY(!v->vstItems->IsColumnVisible(13) && !v->vstItems->IsColumnVisible(14));
        QCOMPARE(v->vstDocs->ColumnText(10), QString("Job ID"));
        QVERIFY(!v->vstDocs->IsColumnVisible(10) && !v->vstDocs->IsColumnVisible(12));
        QCOMPARE(v->vstItems->CellText(0, 13), QString("1")); // the owner column holds the site
        QCOMPARE(v->pnl_Filter->edt_Filter->width(), TSitesForm::FilterWidth);
    }

    // The main window's Sites page is made before the window shows and is
    // reloaded when its tab is shown: a load at its creation would only hold
    // up the window's first appearance.
    void loadsWhenShownOnlyOnceShown() {
        FakeSitesSession fake;
        seed(fake);
        TSitesForm form(nullptr, fake.session, TSitesForm::TFirstLoad::WhenShown);
        QCoreApplication::processEvents();
        QCOMPARE(fake.sites->listCalls, 0);
        QCOMPARE(form.vstSites->NodeCount(), 0);
        form.resize(1400, 1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(fake.sites->listCalls, 1);
        QCOMPARE(fake.log, (CallLog{"ListSites", "ListDocs", "ListSiteItems"}));
        QCOMPARE(form.vstSites->NodeCount(), 3);
        QCOMPARE(form.CurrentSiteID(), TID(1));
        // Shown again: no second load of its own.
        form.hide();
        form.show();
        QTest::qWait(20);
        QCOMPARE(fake.sites->listCalls, 1);
    }
    // Shown by a page whose owner reloads it at once (the tab's show): that
    // reload is the first load, and no second one follows.
    void loadsWhenShownTakesAReloadAsItsFirst() {
        FakeSitesSession fake;
        seed(fake);
        TSitesForm form(nullptr, fake.session, TSitesForm::TFirstLoad::WhenShown);
        form.resize(1400, 1000);
        form.show();
        form.Reload();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(20);
        QCOMPARE(fake.sites->listCalls, 1);
        QCOMPARE(form.vstSites->NodeCount(), 3);
    }

    void reloadFailures_data() {
        QTest::addColumn<int>("failing"); // 0 sites, 1 documents, 2 items
        QTest::addColumn<QString>("message");
        QTest::newRow("sites") << 0 << "Error retrieving Sites";
        QTest::newRow("documents") << 1 << "Error retrieving Site Documents";
        QTest::newRow("items") << 2 << "Error retrieving Site Item";
    }
    void reloadFailures() {
        QFETCH(int, failing);
        QFETCH(QString, message);
        View v;
        // The view has already loaded successfully, so each failure hits lists that are full. The
        // checks below thus show that a failed list is emptied and does not keep its old rows.
        v.fake.sites->listOk = failing != 0;
        v.fake.docs->listOk = failing != 1;
        v.fake.items->listOk = failing != 2;
        // Drops the calls made at creation, so that the log comparison covers the reload alone.
        v.fake.log.clear();
        MessageRecorder messages;
        v->Reload();
        QCOMPARE(messages.texts, QStringList{message});
        // The other lists are still asked for, with no IDs when the sites failed.
        QCOMPARE(v.fake.log, (CallLog{"ListSites", "ListDocs", "ListSiteItems"}));
        const TIDDynArray asked = failing == 0 ? TIDDynArray{} : TIDDynArray{1, 2, 3};
        QCOMPARE(v.fake.docs->askedFor.back(), asked);
        QCOMPARE(v.fake.items->askedFor.back(), asked);
        // NodeCount covers the records of all sites: 3 documents and 4 items when they load. The
        // panels below count the current site's share, 2 and 3.
        QCOMPARE(v->vstSites->NodeCount(), failing == 0 ? 0 : 3);
        QCOMPARE(v->vstDocs->NodeCount(), failing <= 1 ? 0 : 3);
        QCOMPARE(v->vstItems->NodeCount(), failing == 0 || failing == 2 ? 0 : 4);
        QCOMPARE(v->PanelText(0), QString("Site Records = %1").arg(failing == 0 ? 0 : 3));
        QCOMPARE(v->PanelText(1), QString("Item Records = %1").arg(failing == 1 ? 3 : 0));
        QCOMPARE(v->PanelText(2), QString("Doc Records = %1").arg(failing == 2 ? 2 : 0));
        // Documents play no part in the amounts, so their failure leaves site 1's total of 201.25
        // as it was. In the other two cases there are no items to add up.
        if (failing == 1) {
            QCOMPARE(v->Total().raw(), std::int64_t(2012500));
        } else {
            QCOMPARE(v->SubTotal().raw(), std::int64_t(0));
            QCOMPARE(v->Total().raw(), std::int64_t(0));
            QCOMPARE(v->lbl_Total->text(), money(0));
        }
        // With no site listed, edit and delete have nothing to work on.
        if (failing == 0) {
            // A recorder of its own keeps these two messages apart from the one the reload
            // produced.
            MessageRecorder none;
            v->act_Edit->trigger();
            v->act_Delete->trigger();
            QCOMPARE(none.texts,
                     (QStringList{"Please select a record first", "Please select a record first"}));
        }
    }

    void totals_data() {
        QTest::addColumn<int>("index");
        // Each data row carries just the index of its case, so the struct needs no registration as
        // a Qt metatype.
        for (std::size_t i = 0; i < totalsCases().size(); ++i)
            QTest::newRow(totalsCases()[i].name) << int(i);
    }
    void totals() {
        QFETCH(int, index);
        const TotalsCase& c = totalsCases()[std::size_t(index)];
        // Must precede the View, which works out its totals while it loads at creation.
        config_->VAT = Currency::fromRaw(c.rateRaw);
        View v([&](FakeSitesSession& s) {
            s.sites->sites = {site(7, "Only")};
            // Item IDs are counted up from 71, which keeps them unique and the lines in the order
            // of the case. With no lines the fake's item list stays empty.
            TID id = 70;
            for (const Line& l : c.lines)
                s.items->items.push_back(siteItem(++id, 7, l.quantity, l.priceRaw));
        });
        QCOMPARE(v->CurrentSiteID(), TID(7));
        QCOMPARE(v->SubTotal().raw(), c.sub);
        QCOMPARE(v->VATAmount().raw(), c.vat);
        QCOMPARE(v->Total().raw(), c.total);
        QCOMPARE(v->lbl_SubTotal->text(), money(c.sub));
        QCOMPARE(v->lbl_VAT->text(), money(c.vat));
        QCOMPARE(v->lbl_Total->text(), money(c.total));
        QCOMPARE(v->lbl_VAT_Label->text(), QString(c.caption));
        QCOMPARE(v->PanelText(1), QString("Item Records = %1").arg(c.lines.size()));
    }

    void selectingASiteRefiltersWithoutACall() {
        View v;
        // Taken after the load at creation. The later comparisons with this count show that
        // neither selecting nor filtering reaches a service.
        const std::size_t calls = v.fake.calls();
        clickRow(v->vstSites, 1);
        QCOMPARE(v->CurrentSiteID(), TID(2));
        QCOMPARE(v->RememberedSiteID(), TID(2));
        QCOMPARE(visibleIDs(v->vstItems), std::vector<TID>{21});
        QCOMPARE(visibleIDs(v->vstDocs), std::vector<TID>{201});
        QCOMPARE(selectedID(v->vstItems), TID(21));
        QCOMPARE(selectedID(v->vstDocs), TID(201));
        QCOMPARE(v->Total().raw(), std::int64_t(172500)); // 15.00 + 2.25
        QCOMPARE(v->PanelText(1), QString("Item Records = 1"));
        QCOMPARE(v->PanelText(2), QString("Doc Records = 1"));

        // A site without items or documents: zero amounts, nothing selected below.
        clickRow(v->vstSites, 2);
        QCOMPARE(visibleIDs(v->vstItems), std::vector<TID>{});
        QCOMPARE(v->vstItems->SelectedCount(), 0);
        QCOMPARE(v->vstDocs->SelectedCount(), 0);
        QCOMPARE(v->lbl_SubTotal->text(), money(0));
        QCOMPARE(v->lbl_VAT->text(), money(0));
        QCOMPARE(v->lbl_Total->text(), money(0));
        QCOMPARE(v->PanelText(1), QString("Item Records = 0"));
        QCOMPARE(v->PanelText(2), QString("Doc Records = 0"));
        QCOMPARE(v.fake.calls(), calls);

        // The filter hides site rows only: counts and lower lists stay with
        // the current site, even when its row is hidden.
        clickRow(v->vstSites, 0);
        // Lower-case "brav" finds "Bravo", so the match ignores case and accepts part of a name.
        QTest::keyClicks(v->pnl_Filter->edt_Filter, "brav");
        QCOMPARE(visibleIDs(v->vstSites), std::vector<TID>{2});
        QCOMPARE(v->PanelText(0), QString("Site Records = 3"));
        QCOMPARE(v->PanelText(1), QString("Item Records = 3"));
        QCOMPARE(visibleIDs(v->vstItems), (std::vector<TID>{11, 12, 13}));
        QCOMPARE(v.fake.calls(), calls);

        // A reload keeps the remembered site, and filters with the text.
        v->Reload();
        QCOMPARE(visibleIDs(v->vstSites), std::vector<TID>{2});
        // Bravo is the one row visible, yet the current site is still Alpha: after a reload the
        // remembered ID counts, not what the filter shows.
        QCOMPARE(v->CurrentSiteID(), TID(1));
        QCOMPARE(visibleIDs(v->vstItems), (std::vector<TID>{11, 12, 13}));
    }

    void rowColoursAndSorting() {
        View v;
        TOrmSite* inactive = v->SiteList().Record(2);
        QCOMPARE(inactive->IsActive, false);
        QCOMPARE(v->vstSites->onRowColour(inactive).value(), RowColourRed);
        QCOMPARE(v->vstSites->onRowColour(v->SiteList().Record(0)).value(), RowColourGreen);
        QCOMPARE(v->vstSites->CellText(2, 7), QString("N"));

        // Sites: sorted with pictures. "Active" ascending puts the inactive site first.
        clickHeader(v->vstSites, 7);
        QCOMPARE(visibleIDs(v->vstSites).front(), TID(3));
        QCOMPARE(v->vstSites->ColumnImageIndex(7), 0);
        QVERIFY(v->vstSites->headerImages);

        // Documents: sorted, without pictures.
        QVERIFY(!v->vstDocs->headerImages);
        v->PageControl1->setCurrentWidget(v->tsDocs);
        clickHeader(v->vstDocs, 2); // Orig File Name
        QCOMPARE(visibleIDs(v->vstDocs), (std::vector<TID>{102, 101}));

        // Items: neither sorted by a left click nor given a column chooser by a right one.
        v->PageControl1->setCurrentWidget(v->tsItems);
        clickHeader(v->vstItems, 0);
        clickHeader(v->vstItems, 0);
        QCOMPARE(visibleIDs(v->vstItems), (std::vector<TID>{11, 12, 13}));
        QCOMPARE(vantorly::testing::modalOpenedBy([&] { clickHeader(v->vstItems, 2, Qt::RightButton); }),
                 QString());
    }

    void sharesTheJobsViewsLayoutFiles() {
        {
            // The inner scope destroys this view before the files are checked and the jobs view
            // reads them.
            View v;
            v->vstDocs->SetColumnVisible(5, false);  // Notes
            v->vstItems->SetColumnVisible(8, false); // Notes
            v->SaveLayouts();
        }
        for (const char* name : {"vstSites", "vstJobDocs", "vstJobItems"})
            QVERIFY2(QFile::exists(config_->layoutFilePath(name)), name);
        // The jobs view starts with those columns hidden ...
        FakeSession jobsFake;
        // The form is never shown; the saved column layout is already applied when it is created.
        auto jobs = std::make_unique<TJobsForm>(nullptr, jobsFake.session);
        QVERIFY(!jobs->vstDocs->IsColumnVisible(5));
        QVERIFY(!jobs->vstItems->IsColumnVisible(8));
        // ... and what it saves, the sites view shows.
        jobs->vstDocs->SetColumnVisible(5, true);
        // One column is shown again and another hidden, so the test sees both directions carried
        // over and not just a return to the defaults.
        jobs->vstDocs->SetColumnVisible(1, false); // Doc Type
        jobs->SaveLayouts();
        // The jobs view is gone before the sites view is created, so the new view can get the
        // change from the saved file alone.
        jobs.reset();
        View again;
        QVERIFY(again->vstDocs->IsColumnVisible(5));
        QVERIFY(!again->vstDocs->IsColumnVisible(1));
        // Hidden by the first view and left alone by the jobs view, this column has survived being
        // loaded and saved again.
        QVERIFY(!again->vstItems->IsColumnVisible(8));
    }

    // ---- against the reference server ------------------------------------------

    void demoSitesShowTheirLinesAndExactTotals() {
        QVERIFY(session_);
        TSitesForm form(nullptr, *session_);
        form.resize(1400, 1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.vstSites->NodeCount() >= 3); // loaded at creation; the closed site not listed
        for (int row = 0; row < form.vstSites->model()->rowCount(); ++row) {
            clickRow(form.vstSites, row);
            QVERIFY(form.vstItems->VisibleCount() >= 2);
            QVERIFY(form.vstDocs->VisibleCount() >= 1);
            std::int64_t sum = 0;
            for (int node = 0; node < form.vstItems->NodeCount(); ++node)
                if (!form.vstItems->NodeAt(node).filtered)
                    sum += form.ItemList().Record(node)->LineTotal().raw();
            QCOMPARE(form.SubTotal().raw(), sum);
            QCOMPARE(form.VATAmount(), VATOf(Currency::fromRaw(sum), config_->VAT).value());
        }
    }

    void addEditAndDeleteASite() {
        QVERIFY(session_);
        TSitesForm form(nullptr, *session_);
        form.resize(1400, 1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int before = form.vstSites->NodeCount();

        // Add: an empty name is refused; a single blank is a name.
        struct Seen {
            QString title, ok, message;
            bool stayedOpen = false, focusOnName = false, active = false;
            QSize size;
        } seen;
        // Set up before the action is triggered, because the action does not return until the
        // dialog closes.
        whenModal<Tfrm_Site_AddEditDelete>([&](Tfrm_Site_AddEditDelete* d) {
            seen.title = d->windowTitle();
            seen.ok = d->btn_Ok->text();
            seen.active = d->cbx_IsActive->isChecked();
            seen.size = d->size();
            {
                // The recorder lives for the first click alone: it takes the refusal message, and
                // the second click on OK is expected to succeed without one.
                MessageRecorder messages;
                QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
                seen.message = messages.texts.join("|");
            }
            seen.stayedOpen = d->isVisible();
            seen.focusOnName = d->focusWidget() == d->edt_SiteName;
            // Typed as a key press into the still empty field, so the name is exactly one blank.
            // The check on the stored name further down shows that it is not trimmed.
            QTest::keyClicks(d->edt_SiteName, " ");
            d->mmo_Notes->setPlainText("Gate code 1234\nRing twice");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.act_Add->trigger();
        QCOMPARE(seen.title, QString("New Site"));
        QCOMPARE(seen.ok, QString("Add"));
        QVERIFY(seen.active);
        QCOMPARE(seen.size, QSize(338, 270));
        QCOMPARE(seen.message, QString("Must have a Site name"));
        QVERIFY(seen.stayedOpen && seen.focusOnName);
        QCOMPARE(form.vstSites->NodeCount(), before + 1);
        TOrmSite* added = form.SiteList().Record(form.vstSites->NodeCount() - 1); // highest ID last
        QCOMPARE(added->Name, std::string(" "));
        QCOMPARE(added->Notes, std::string("Gate code 1234\nRing twice"));
        QCOMPARE(added->CreatedBy, std::string("admin"));
        // The ID is copied because the edit reloads the list, after which the record pointer must
        // not be used. Later lookups go through FindNode with this ID.
        const TID id = added->ID;

        // Edit by double click; the same site is selected after the reload.
        whenModal<Tfrm_Site_AddEditDelete>([&](Tfrm_Site_AddEditDelete* d) {
            seen.title = d->windowTitle();
            seen.ok = d->btn_Ok->text();
            d->edt_SiteName->setText("Harbour depot");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // A record's place in the list is not its row on screen, so the ID is turned into a node,
        // the node into a row, and the row is scrolled into view.
        DoubleClick(form.vstSites->viewport(),
                    rowCentre(form.vstSites, form.vstSites->RowOfNode(form.SiteList().FindNode(id))));
        QCOMPARE(seen.title, QString("Edit Site (%1)").arg(id));
        QCOMPARE(seen.ok, QString("Update"));
        QCOMPARE(form.CurrentSiteID(), id);
        QCOMPARE(selectedID(form.vstSites), id);
        QCOMPARE(form.SiteList().Record(form.SiteList().FindNode(id))->Name, std::string("Harbour depot"));

        // Delete: one line; No deletes nothing.
        {
            // Answers No to the question. The site therefore stays on the server for the tests
            // that follow.
            MessageRecorder no(false);
            form.act_Delete->trigger();
            QCOMPARE(no.captions, QStringList{"Delete Site"});
            QCOMPARE(no.texts, QStringList{"Delete Site - Harbour depot"});
        }
        TOrmSite back;
        // Reads from the server and not from the view, so a delete that had gone through unnoticed
        // by the list would be found.
        QVERIFY(session_->SiteService->ReadSite(id, back));
    }

    void siteDocumentsAddedOpenedAndDeleted() {
        QVERIFY(session_);
        TSitesForm form(nullptr, *session_);
        form.resize(1400, 1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRow(form.vstSites, 1);
        const TID siteID = form.CurrentSiteID();
        const int before = form.vstDocs->VisibleCount();
        form.PageControl1->setCurrentWidget(form.tsDocs);

        // Removed with its contents when the test ends, so the file lasts long enough for the
        // dialog to read it.
        QTemporaryDir files;
        const QString path = files.filePath("gate-keys.txt");
        {
            // The inner block closes the file, which writes its contents out before the dialog
            // picks it up.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Keys at the security office");
        }
        // Calls the menu's handler directly to check the state of the action, then hides the popup
        // so that it does not take the mouse and key input meant for the dialog.
        form.vstDocsGetPopupMenu(QPoint(10, 10));
        QVERIFY(form.act_DocAdd->isEnabled());
        form.pum_Docs->hide();
        struct Seen {
            // Starts at -1, which is no site's ID, so the comparison fails if the dialog never
            // opens.
            TID owner = -1;
            QString caption;
        } seen;
        whenModal<TDocument_AddEditDelete>([&](TDocument_AddEditDelete* d) {
            seen.owner = d->OwnerID();
            seen.caption = d->windowTitle();
            d->cb_DocType->setEditText("Access");
            QTest::keyClicks(d->FileNameEdit1->edit, path);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.act_DocAdd->trigger();
        QCOMPARE(seen.owner, siteID);
        QCOMPARE(seen.caption, QString("New Site"));
        QCOMPARE(form.CurrentSiteID(), siteID); // reloaded onto the same site
        QCOMPARE(form.vstDocs->VisibleCount(), before + 1);
        QCOMPARE(form.PanelText(2), QString("Doc Records = %1").arg(before + 1));
        const TOrmSiteDoc* added = nullptr;
        // DocList holds the documents of all listed sites, so the new one is searched for by name.
        // The stored name is the bare file name, without the folder typed into the dialog.
        for (int node = 0; node < form.vstDocs->NodeCount(); ++node)
            if (form.DocList().Record(node)->FileName == "gate-keys.txt") added = form.DocList().Record(node);
        QVERIFY(added);
        QCOMPARE(added->SiteID, siteID);

        // A double click opens the fetched copy.
        QStringList opened;
        QByteArray content;
        // Replaces the step that would hand the file to an outside program. The contents are read
        // inside the callback, while the fetched copy is known to be there.
        SetDocumentOpener([&](const QString& p) {
            opened << p;
            QFile f(p);
            if (f.open(QIODevice::ReadOnly)) content = f.readAll();
            return true;
        });
        const int row = form.vstDocs->RowOfNode(form.DocList().FindNode(added->ID));
        DoubleClick(form.vstDocs->viewport(), rowCentre(form.vstDocs, row));
        // Takes the callback out again before its captured local variables go out of scope.
        SetDocumentOpener({});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(content, QByteArray("Keys at the security office"));

        // Delete the selected document after Yes; the view reloads.
        const std::string name = added->FileName;
        // Clearing first leaves exactly one document selected, whatever the double click had
        // selected before.
        form.vstDocs->ClearSelectionNodes();
        form.vstDocs->SelectNode(form.DocList().FindNode(added->ID));
        {
            MessageRecorder yes(true);
            form.act_DocDelete->trigger();
            QCOMPARE(yes.captions, QStringList{"Delete Site Document"});
            QCOMPARE(yes.texts, QStringList{"Delete Site Document - gate-keys.txt"});
        }
        QCOMPARE(form.vstDocs->VisibleCount(), before);
        // No document selected: nothing happens, no question.
        form.vstDocs->ClearSelectionNodes();
        // Would answer Yes if asked, so an unwanted delete would go through and show up in the
        // count below as well as in the recorded texts.
        MessageRecorder none(true);
        form.act_DocDelete->trigger();
        QVERIFY(none.texts.isEmpty());
        QCOMPARE(form.vstDocs->VisibleCount(), before);
    }

    void deletingTheSelectedSiteLeavesNoSelection() {
        QVERIFY(session_);
        TSitesForm form(nullptr, *session_);
        form.resize(1400, 1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRow(form.vstSites, 0); // a demo site with lines and documents
        // Kept so that the site can still be looked up, in the view and on the server, after its
        // record is gone.
        const TID id = form.CurrentSiteID();
        QVERIFY(form.vstItems->VisibleCount() > 0);
        {
            MessageRecorder yes(true);
            form.act_Delete->trigger();
            QCOMPARE(yes.texts.size(), 1);
        }
        // FindNode returns -1 when no loaded record has the ID.
        QCOMPARE(form.SiteList().FindNode(id), -1);
        // The view does not move on to a neighbouring site, unlike the first load, where nothing
        // is remembered and the first site is taken. With no current site, both lower lists and
        // the amounts are empty.
        QCOMPARE(form.vstSites->SelectedCount(), 0);
        QCOMPARE(form.vstItems->VisibleCount(), 0);
        QCOMPARE(form.vstDocs->VisibleCount(), 0);
        QCOMPARE(form.PanelText(1), QString("Item Records = 0"));
        QCOMPARE(form.Total().raw(), std::int64_t(0));
        // Its lines and documents went with it.
        TOrmSiteItemObjArray items;
        // Asks the server itself, because the empty lists in the view would look the same if the
        // lines were merely filtered out. The call must succeed for the empty result to mean
        // anything.
        QVERIFY(session_->SiteItemService->ListSiteItems({id}, items));
        QVERIFY(items.empty());
    }
};

// The test class is defined in this .cpp, so the code moc generates for it has to be included
// here, after the class definition.
VANTORLY_GUI_TEST_MAIN(tst_views_sites)
#include "tst_views_sites.moc"
