// What every view gets from the view base, shown on the jobs view: a reload
// that meets a dead server leaves the view consistent, and money totals that
// no amount can hold say so instead of wrapping; and the one rule the
// master/detail views choose, on the jobs and the sites view.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_sites_fakes.h"
#include "tst_views_fakes.h"

#include "Jobs.Form.h"
#include "Sites.Form.h"
#include "uConfig.h"
#include "uProgram.h"
#include "uTotalsPanel.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <limits>
#include <stdexcept>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::UseSettingsIn;

namespace {

QString money(std::int64_t raw) { return QString::fromStdString(MoneyText(Currency::fromRaw(raw))); }

// The services of a server that stops answering: every call throws as the
// transport does when the server cannot be reached.
struct DownError : std::runtime_error {
    DownError() : std::runtime_error("The server cannot be reached") {}
};
struct DyingJobs : FakeJobService {
    bool down = false;
    bool ListJobsByStatus(TJobStatusSet set, TOrmJobObjArray& data) override {
        if (down) throw DownError();
        return FakeJobService::ListJobsByStatus(set, data);
    }
};
struct DyingDocs : FakeJobDocService {
    bool down = false;
    bool ListDocs(const TIDDynArray& ids, TOrmJobDocObjArray& data) override {
        if (down) {
            data.push_back(doc(999, 2, "half-decoded.pdf")); // what a cut-off answer left behind
            throw DownError();
        }
        return FakeJobDocService::ListDocs(ids, data);
    }
};
struct DyingItems : FakeJobItemService {
    bool down = false;
    bool ListJobItems(const TIDDynArray& ids, TOrmJobItemObjArray& data) override {
        if (down) throw DownError();
        return FakeJobItemService::ListJobItems(ids, data);
    }
};

struct DyingSession : FakeSession {
    std::shared_ptr<DyingJobs> dyingJobs = std::make_shared<DyingJobs>();
    std::shared_ptr<DyingDocs> dyingDocs = std::make_shared<DyingDocs>();
    std::shared_ptr<DyingItems> dyingItems = std::make_shared<DyingItems>();
    DyingSession() {
        session.JobService = dyingJobs;
        session.JobDocService = dyingDocs;
        session.JobItemService = dyingItems;
        dyingJobs->jobs = {job(1, jsActive, "one"), job(2, jsCompleted, "two")};
        dyingItems->items = {item(21, 2, 1.5, 100000), item(22, 2, 1, 100)};
        dyingDocs->docs = {doc(201, 2, "two.pdf")};
    }
};

} // namespace

class tst_views_base : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
        config_->VAT = Currency::fromRaw(150000);
    }
    void cleanupTestCase() { SetConfig(nullptr); }

    void failedReloadLeavesTheViewConsistent_data() {
        QTest::addColumn<QString>("dying");
        QTest::addColumn<int>("jobsShown");
        QTest::addColumn<int>("itemsShown");
        QTest::addColumn<int>("docsShown");
        // The server gone before the jobs: nothing is listed, nothing totalled.
        QTest::newRow("jobs") << "jobs" << 0 << 0 << 0;
        // Gone after the jobs: they are shown; no document is, not even
        // what the cut-off answer had decoded.
        QTest::newRow("documents") << "documents" << 2 << 0 << 0;
        QTest::newRow("items") << "items" << 2 << 0 << 1;
    }
    // A reload that met a dead server once emptied the lists but left the
    // totals and counts of the job shown before.
    void failedReloadLeavesTheViewConsistent() {
        QFETCH(QString, dying);
        QFETCH(int, jobsShown);
        QFETCH(int, itemsShown);
        QFETCH(int, docsShown);
        DyingSession fake;
        TJobsForm form(nullptr, fake.session);
        form.Reload();
        form.vstJobs->SelectNode(form.JobList().FindNode(2));
        QCOMPARE(form.lbl_Total->text(), money(172615));

        fake.dyingJobs->down = dying == "jobs";
        fake.dyingDocs->down = dying == "documents";
        fake.dyingItems->down = dying == "items";
        bool threw = false;
        try {
            form.Reload();
        } catch (const DownError&) {
            threw = true;
        }
        QVERIFY(threw); // the error goes on to the error handler
        QCOMPARE(form.vstJobs->VisibleCount(), jobsShown);
        QCOMPARE(form.vstItems->VisibleCount(), 0);
        QCOMPARE(form.vstDocs->VisibleCount(), docsShown);
        QCOMPARE(form.PanelText(0), QString("Job Records = %1").arg(jobsShown));
        QCOMPARE(form.PanelText(1), QString("Item Records = 0"));
        QCOMPARE(form.PanelText(2), QString("Doc Records = %1").arg(docsShown));
        QCOMPARE(form.lbl_SubTotal->text(), money(0));
        QCOMPARE(form.lbl_VAT->text(), money(0));
        QCOMPARE(form.lbl_Total->text(), money(0));
        Q_UNUSED(itemsShown);

        // Back up: the next reload shows the remembered job again.
        fake.dyingJobs->down = fake.dyingDocs->down = fake.dyingItems->down = false;
        form.Reload();
        QCOMPARE(form.CurrentJobID(), TID(2));
        QCOMPARE(form.lbl_Total->text(), money(172615));
    }

    // Two line totals near the largest amount once wrapped to a wrong sum.
    void totalsBeyondTheRangeOfAmountsShowHashes() {
        constexpr std::int64_t maxRaw = std::numeric_limits<std::int64_t>::max();
        FakeSession fake;
        fake.jobs->jobs = {job(1, jsActive, "huge"), job(2, jsActive, "big")};
        fake.items->items = {item(11, 1, 1, maxRaw), item(12, 1, 1, maxRaw),
                             // Fits, but its VAT does not leave room for the total.
                             item(21, 2, 1, 8'500'000'000'000'000'000)};
        TJobsForm form(nullptr, fake.session);
        MessageRecorder messages;
        form.Reload();
        form.vstJobs->SelectNode(form.JobList().FindNode(1));
        QCOMPARE(form.lbl_SubTotal->text(), TTotalsPanel::OutOfRangeText);
        QCOMPARE(form.lbl_VAT->text(), TTotalsPanel::OutOfRangeText);
        QCOMPARE(form.lbl_Total->text(), TTotalsPanel::OutOfRangeText);

        form.vstJobs->SelectNode(form.JobList().FindNode(2));
        QCOMPARE(form.lbl_SubTotal->text(), money(8'500'000'000'000'000'000));
        QCOMPARE(form.lbl_VAT->text(), money(1'275'000'000'000'000'000));
        QCOMPARE(form.lbl_Total->text(), TTotalsPanel::OutOfRangeText);
        QVERIFY(messages.texts.isEmpty());
    }

    // A change to a master row that holds no record: the jobs view takes it
    // as a change to no job, the sites view keeps the site it shows.
    void aMasterRowWithoutARecord() {
        {
            FakeSession fake;
            fake.jobs->jobs = {job(1, jsActive, "one"), job(2, jsCompleted, "two")};
            fake.items->items = {item(21, 2, 1.5, 100000)};
            fake.docs->docs = {doc(201, 2, "two.pdf")};
            TJobsForm form(nullptr, fake.session);
            form.Reload();
            form.vstJobs->SelectNode(form.JobList().FindNode(2));
            QCOMPARE(form.vstItems->VisibleCount(), 1);
            form.vstJobs->SelectNode(form.vstJobs->AddNode(nullptr));
            QCOMPARE(form.RememberedJobID(), TID(0));
            QCOMPARE(form.CurrentJobID(), TID(0));
            QCOMPARE(form.vstItems->VisibleCount(), 0);
            QCOMPARE(form.vstDocs->VisibleCount(), 0);
            QCOMPARE(form.lbl_Total->text(), money(0));
            QCOMPARE(form.PanelText(3), QString("Job ID = 0"));
        }
        FakeSitesSession fake;
        fake.sites->sites = {site(1, "Alpha"), site(2, "Bravo")};
        fake.items->items = {siteItem(21, 2, 1.5, 100000)};
        fake.docs->docs = {siteDoc(201, 2, "c-photo.png")};
        TSitesForm form(nullptr, fake.session); // loads as it is created
        form.vstSites->SelectNode(form.SiteList().FindNode(2));
        const QString total = form.lbl_Total->text();
        QVERIFY(total != money(0));
        form.vstSites->SelectNode(form.vstSites->AddNode(nullptr));
        QCOMPARE(form.RememberedSiteID(), TID(2));
        QCOMPARE(form.CurrentSiteID(), TID(2));
        QCOMPARE(form.vstItems->VisibleCount(), 1);
        QCOMPARE(form.vstDocs->VisibleCount(), 1);
        QCOMPARE(form.lbl_Total->text(), total);
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_base)
#include "tst_views_base.moc"
