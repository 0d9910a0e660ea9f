// The jobs view over fake services: the reload and its failures, the lower
// lists and totals following the selected job, counts, menus, the workflow
// and return-item messages, and the layouts of its three lists.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Jobs.AddEditDelete.h"
#include "Jobs.Form.h"
#include "Jobs.MoveSeveral.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Three jobs; job 2 has the two items of the totals example and a document.
void seed(FakeSession& s) {
    // Job 4 is finalised and so falls outside the default status set: an ordinary reload lists
    // jobs 1 to 3, and job 4 with its item 41 shows up only when all statuses are asked for. Job 3
    // has neither items nor documents and serves the tests of empty lower lists.
    s.jobs->jobs = {job(1, jsActive, "Screen cracked", "first"), job(2, jsCompleted, "No power", "second"),
                    job(3, jsInvoiced, "Noisy fan", "third"), job(4, jsFinalised, "Old", "fourth")};
    s.items->items = {item(11, 1, 2, 50000), item(21, 2, 1.5, 100000), item(22, 2, 1, 100),
                      item(41, 4, 1, 10000)};
    s.docs->docs = {doc(101, 1, "one.pdf"), doc(201, 2, "two.pdf"), doc(202, 2, "three.png")};
}

// The IDs of the rows the list shows, from top to bottom. Rows hidden by a filter are left out,
// unlike in NodeCount. The cast reads the start of the record as a TID, so a record type that
// begins with another field would give wrong IDs here.
std::vector<TID> visibleIDs(TVirtualList* list) {
    std::vector<TID> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        void* r = list->Record(list->NodeOfRow(row));
        // Every list of the view holds records whose ID comes first.
        ids.push_back(*static_cast<TID*>(r));
    }
    return ids;
}

// A point in viewport coordinates, so clicks must go to list->viewport() and not to the list
// itself. Rows count from 0: row 1 is job 2 after an ordinary reload.
QPoint rowCentre(TVirtualList* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Expected label texts go through the same formatter as the program's, so the tests do not depend
// on how money is written.
QString money(std::int64_t raw) { return QString::fromStdString(MoneyText(Currency::fromRaw(raw))); }

// A jobs form on its own fake session, shown and waited for so that rows have real positions to
// click. The order of the members matters: the form is built on the session, so the session must
// be there first and go last. The form starts empty; a test seeds the fake and then reloads.
struct View {
    FakeSession fake;
    TJobsForm form{nullptr, fake.session};
    bool exposed = false;
    View() {
        form.resize(1400, 900);
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form);
    }
};

} // namespace

// Each test builds its own View, so jobs, flags and call counts start afresh. The settings object
// and its layout files are shared by all of them, so a test that changes those must leave them as
// the next one expects.
class tst_views_jobs : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    // Settings go to a folder under the scratch directory, so layout files saved by these tests
    // stay apart from a user's own.
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
        config_->VAT = Currency::fromRaw(150000);
    }
    void cleanupTestCase() { SetConfig(nullptr); }
    // Puts the rate back to 15 % before each test, since one of them changes it to 14.5 %.
    void init() { config_->VAT = Currency::fromRaw(150000); }

    // Creating and showing the form makes no job call; the data comes with the first Reload. The
    // labels and columns must nevertheless be complete by then.
    void createdEmptyWithoutLoading() {
        View v;
        QVERIFY(v.fake.jobs->calls.empty());
        QCOMPARE(v.form.StatusSet(), TJobsForm::DefaultStatusSet);
        QCOMPARE(v.form.lbl_Total->text(), money(0));
        QCOMPARE(v.form.lbl_VAT_Label->text(), QString("VAT (15%)"));
        QCOMPARE(v.form.pc_JobDetails->tabText(0), QString("Items"));
        QCOMPARE(v.form.pc_JobDetails->tabText(1), QString("Docs"));
        QCOMPARE(v.form.vstJobs->ColumnCount(), 20);
        QCOMPARE(v.form.vstItems->ColumnCount(), 15);
        // Columns 13 and 14 of the items and 10 of the documents start hidden. This holds only
        // while no saved layout is lying in the settings folder, which is why the layout tests
        // remove their files.
        QVERIFY(!v.form.vstItems->IsColumnVisible(13) && !v.form.vstItems->IsColumnVisible(14));
        QVERIFY(!v.form.vstDocs->IsColumnVisible(10) && v.form.vstDocs->IsColumnVisible(9));
        QCOMPARE(v.form.vstJobs->header()->height(), 38);
    }

    // One reload makes one call to each of the three services. The documents and items are asked
    // for with the IDs of all listed jobs together, not job by job, and the lower lists then pick
    // out the lines of the selected job.
    void reloadAsksForEverythingOnce() {
        View v;
        seed(v.fake);
        MessageRecorder messages;
        v.form.Reload();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(v.fake.jobs->calls, (std::vector<std::string>{"ListJobsByStatus"}));
        // Seven is binary 0111, the three statuses of the default set; the finalised status is the
        // fourth bit and is missing.
        QCOMPARE(v.fake.jobs->listedSets.back().bits(), std::uint8_t(7));
        const TIDDynArray listed{1, 2, 3};
        QCOMPARE(v.fake.docs->askedFor, std::vector<TIDDynArray>{listed});
        QCOMPARE(v.fake.items->askedFor, std::vector<TIDDynArray>{listed});
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{1, 2, 3}));
        // Nothing remembered yet: the first job is selected and its lines shown.
        QCOMPARE(v.form.RememberedJobID(), TID(1));
        QCOMPARE(v.form.CurrentJobID(), TID(1));
        QCOMPARE(visibleIDs(v.form.vstItems), (std::vector<TID>{11}));
        QCOMPARE(visibleIDs(v.form.vstDocs), (std::vector<TID>{101}));
        QCOMPARE(v.form.PanelText(0), QString("Job Records = 3"));
        QCOMPARE(v.form.PanelText(1), QString("Item Records = 1"));
        QCOMPARE(v.form.PanelText(2), QString("Doc Records = 1"));
        QCOMPARE(v.form.PanelText(3), QString("Job ID = 1"));
    }

    // One row for each listing a reload makes, with the message the user gets when that one is
    // refused.
    void reloadFailures_data() {
        QTest::addColumn<int>("failing"); // 0 jobs, 1 documents, 2 items
        QTest::addColumn<QString>("message");
        QTest::newRow("jobs") << 0 << "Error retrieving Job";
        QTest::newRow("documents") << 1 << "Error retrieving Job Documents";
        QTest::newRow("items") << 2 << "Error retrieving Job Item";
    }
    void reloadFailures() {
        QFETCH(int, failing);
        QFETCH(QString, message);
        View v;
        seed(v.fake);
        // Only the flag whose number equals failing is cleared, so exactly one listing is refused
        // in each row.
        v.fake.jobs->listOk = failing != 0;
        v.fake.docs->listOk = failing != 1;
        v.fake.items->listOk = failing != 2;
        MessageRecorder messages;
        v.form.Reload();
        QCOMPARE(messages.texts, QStringList{message});
        // The reload goes on after the message.
        QCOMPARE(v.fake.docs->calls, 1);
        QCOMPARE(v.fake.items->calls, 1);
        // Without jobs there are no IDs, yet both lower listings are still called, with an empty
        // list. The fakes answer that with no records.
        if (failing == 0) {
            QCOMPARE(v.fake.docs->askedFor.back(), TIDDynArray{});
            QCOMPARE(v.fake.items->askedFor.back(), TIDDynArray{});
            QCOMPARE(v.form.vstJobs->NodeCount(), 0);
            QCOMPARE(v.form.PanelText(0), QString("Job Records = 0"));
        } else {
            QCOMPARE(v.form.vstJobs->NodeCount(), 3);
        }
        // NodeCount takes in the records hidden by the job filter: documents 101, 201 and 202, and
        // items 11, 21 and 22, make three each, although job 1, the selected one, has just one of
        // each.
        QCOMPARE(v.form.vstDocs->NodeCount(), failing == 1 || failing == 0 ? 0 : 3);
        QCOMPARE(v.form.vstItems->NodeCount(), failing == 2 || failing == 0 ? 0 : 3);
        if (failing != 1)
            QCOMPARE(v.form.lbl_Total->text(), money(failing == 0 || failing == 2 ? 0 : 1150000));
    }

    // Clicking another job must show its lines from what the reload brought, without a further
    // call to any service.
    void selectingAJobRefiltersWithoutTheServer() {
        View v;
        seed(v.fake);
        v.form.Reload();
        const auto jobCalls = v.fake.jobs->calls.size();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1));
        QCOMPARE(v.form.CurrentJobID(), TID(2));
        QCOMPARE(v.form.RememberedJobID(), TID(2));
        QCOMPARE(visibleIDs(v.form.vstItems), (std::vector<TID>{21, 22}));
        QCOMPARE(visibleIDs(v.form.vstDocs), (std::vector<TID>{201, 202}));
        // The first line of the newly selected job is selected by itself, so an item action works
        // without a click in the item list.
        QCOMPARE(v.form.vstItems->SelectedRecord(),
                 static_cast<void*>(v.form.ItemList().Record(v.form.vstItems->NodeOfRow(0))));
        // 1.5 x 10.00 + 1 x 0.01 = 15.01; VAT at 15 % 2.2515; total 17.2615.
        QCOMPARE(v.form.SubTotal().raw(), std::int64_t(150100));
        QCOMPARE(v.form.VATAmount().raw(), std::int64_t(22515));
        QCOMPARE(v.form.Total().raw(), std::int64_t(172615));
        // The labels show whole cents while the amounts behind them keep four decimals: 2.2515
        // reads as 2.25 and 17.2615 as 17.26.
        QCOMPARE(v.form.lbl_SubTotal->text(), money(150100));
        QCOMPARE(v.form.lbl_VAT->text(), money(22500));
        QCOMPARE(v.form.lbl_Total->text(), money(172600));
        QCOMPARE(v.form.PanelText(1), QString("Item Records = 2"));
        QCOMPARE(v.form.PanelText(2), QString("Doc Records = 2"));
        QCOMPARE(v.form.PanelText(3), QString("Job ID = 2"));
        // The counts are still those of the one reload.
        QCOMPARE(v.fake.jobs->calls.size(), jobCalls);
        QCOMPARE(v.fake.items->calls, 1);
        QCOMPARE(v.fake.docs->calls, 1);

        // A job without lines: zero totals, empty lists with no selection left over.
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 2));
        QCOMPARE(visibleIDs(v.form.vstItems), std::vector<TID>{});
        QCOMPARE(v.form.lbl_Total->text(), money(0));
        QCOMPARE(v.form.vstItems->SelectedCount(), 0);
        MessageRecorder messages;
        // With nothing selected the action stops at its message and the service is not called. An
        // item left selected from job 2 would be returned here by mistake.
        v.form.act_Item_Return->trigger();
        QCOMPARE(messages.texts, QStringList{"Please select an item first"});
        QVERIFY(v.fake.items->returned.empty());
    }

    // The rate is changed after the reload and takes effect when another job is displayed, with no
    // new listing. For job 2 the subtotal is 15.01, and 15.01 x 0.145 = 2.17645, or 21764.5 raw
    // units; the half goes to the even neighbour, 21764, where rounding up would give 21765.
    void vatSettingAppliesAtNextDisplay() {
        View v;
        seed(v.fake);
        v.form.Reload();
        config_->VAT = Currency::fromRaw(145000);
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1));
        QCOMPARE(v.form.lbl_VAT_Label->text(), QString("VAT (14.5%)"));
        QCOMPARE(v.form.VATAmount().raw(), std::int64_t(21764)); // 2.176450 -> ties to even
    }

    void statusSetReloadsOnlyWhenChanged() {
        View v;
        seed(v.fake);
        v.form.Reload();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1));
        // Setting the same set again must not cost a call: the count stays at the one from Reload.
        v.form.SetStatusSet(TJobsForm::DefaultStatusSet);
        QCOMPARE(v.fake.jobs->calls.size(), std::size_t(1));
        v.form.SetJobStatusSet(TJobStatusSet::all());
        // Fifteen is binary 1111: the finalised status has joined the three default ones, and job
        // 4 appears.
        QCOMPARE(v.fake.jobs->listedSets.back().bits(), std::uint8_t(15));
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{1, 2, 3, 4}));
        // The selection is restored by ID after the reload, not by row.
        QCOMPARE(v.form.JobList().SelectedID(), TID(2)); // still selected
        // The finalised job's row is painted grey.
        const auto grey = TJobsForm::vstJobsBeforeCellPaint(*v.form.JobList().Record(3));
        QCOMPARE(grey.value(), QColor(0xE0, 0xE0, 0xE0));
        v.form.SetStatusSet(TJobsForm::DefaultStatusSet);
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{1, 2, 3}));
    }

    // Pairs the object name of each workflow action with the service call it must lead to. The
    // action is looked up by that name, so renaming one in the form makes its row fail.
    void workflowSteps_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("call");
        QTest::newRow("start") << "act_JobStart"
                               << "StartJob";
        QTest::newRow("complete") << "act_JobDone"
                                  << "FinishJob";
        QTest::newRow("invoice") << "act_JobInvoice"
                                 << "InvoiceJob";
        QTest::newRow("finalise") << "act_JobFinalise"
                                  << "FinaliseJob";
    }
    // Takes one action through its three outcomes in a single view: no job to act on, a step the
    // service refuses, and a step that goes through. The order matters, since the first part needs
    // the list to be empty still.
    void workflowSteps() {
        QFETCH(QString, action);
        QFETCH(QString, call);
        View v;
        QAction* a = v.form.findChild<QAction*>(action);
        QVERIFY(a);
        {
            // Empty list: no call at all.
            MessageRecorder messages;
            // The fake has no jobs yet, so even after a reload nothing is selected.
            v.form.Reload();
            a->trigger();
            QCOMPARE(messages.texts, QStringList{"No job selected"});
            QCOMPARE(std::count(v.fake.jobs->calls.begin(), v.fake.jobs->calls.end(), call.toStdString()), 0);
        }
        seed(v.fake);
        v.form.Reload();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1));
        {
            // Refused: the message and no reload.
            v.fake.jobs->stepOk = false;
            MessageRecorder messages;
            const auto before = v.fake.jobs->calls.size();
            a->trigger();
            QCOMPARE(messages.texts, QStringList{"Error updating job"});
            // Exactly one call more, the step itself; a reload would have added a ListJobsByStatus
            // after it.
            QCOMPARE(v.fake.jobs->calls.size(), before + 1);
            QCOMPARE(v.fake.jobs->calls.back(), call.toStdString());
        }
        v.fake.jobs->stepOk = true;
        MessageRecorder messages;
        a->trigger();
        QVERIFY(messages.texts.isEmpty());
        // The step was made for the clicked job and in the name of the session's user.
        QCOMPARE(v.fake.jobs->lastID, TID(2));
        QCOMPARE(v.fake.jobs->lastUsr, std::string("tester"));
        QCOMPARE(v.fake.jobs->calls.back(), std::string("ListJobsByStatus")); // reloaded
    }

    // When the selected job drops out of the list, no other job takes its place: the lower lists
    // and totals go empty, while the remembered ID stays at 2.
    void rememberedJobNoLongerListed() {
        View v;
        seed(v.fake);
        v.form.Reload();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1));
        v.form.act_JobFinalise->trigger(); // job 2 finalised, and finalised jobs are hidden
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{1, 3}));
        QCOMPARE(v.form.vstJobs->SelectedCount(), 0);
        QCOMPARE(v.form.RememberedJobID(), TID(2));
        QCOMPARE(visibleIDs(v.form.vstItems), std::vector<TID>{});
        QCOMPARE(visibleIDs(v.form.vstDocs), std::vector<TID>{});
        QCOMPARE(v.form.lbl_Total->text(), money(0));
        QCOMPARE(v.form.lbl_VAT_Label->text(), QString("VAT (15%)"));
        QCOMPARE(v.form.PanelText(3), QString("Job ID = 2")); // keeps its last text
        MessageRecorder messages;
        // The remembered ID alone is not enough for a workflow step; a job must be selected in the
        // list.
        v.form.act_JobStart->trigger();
        QCOMPARE(messages.texts, QStringList{"No job selected"});
    }

    void filterStrip() {
        View v;
        seed(v.fake);
        v.form.Reload();
        // Typed in small letters, the text still finds "Noisy fan" of job 3.
        QTest::keyClicks(v.form.pnl_Filter->edt_Filter, "noisy");
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{3}));
        // The panel counts the loaded records, not the rows left by the filter.
        QCOMPARE(v.form.PanelText(0), QString("Job Records = 3"));
        // A reload applies the current filter text again.
        v.form.Reload();
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{3}));
        QTest::mouseClick(v.form.pnl_Filter->btn_FilterClear, Qt::LeftButton);
        QCOMPARE(v.form.pnl_Filter->edt_Filter->text(), QString());
        QCOMPARE(visibleIDs(v.form.vstJobs), (std::vector<TID>{1, 2, 3}));
    }

    // What a counter scanner sends: the digits, then Enter.
    void scannedJobIDOpensTheJob_data() {
        // Columns: what is typed, the dialog expected, and the filter text, the visible jobs and
        // the selected job afterwards. Only a text that is exactly the ID of a listed job opens it
        // and clears the filter; in the other rows the text stays and goes on filtering.
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("opened"); // the dialog's caption, empty: none
        QTest::addColumn<QString>("filterAfter");
        QTest::addColumn<std::vector<TID>>("shown");
        QTest::addColumn<TID>("selected");
        QTest::newRow("exact ID") << "3"
                                  << "Edit Job (3)"
                                  << "" << std::vector<TID>{1, 2, 3} << TID(3);
        // The ID is no text of the filter: typed alone it hides every row.
        QTest::newRow("leading zeros are another number") << "03"
                                                          << ""
                                                          << "03" << std::vector<TID>{} << TID(1);
        QTest::newRow("no such job") << "5"
                                     << ""
                                     << "5" << std::vector<TID>{} << TID(1);
        // A job's text that the filter finds is still no ID.
        QTest::newRow("text, not an ID") << "noisy"
                                         << ""
                                         << "noisy" << std::vector<TID>{3} << TID(1);
    }
    void scannedJobIDOpensTheJob() {
        QFETCH(QString, scan);
        QFETCH(QString, opened);
        QFETCH(QString, filterAfter);
        QFETCH(std::vector<TID>, shown);
        QFETCH(TID, selected);
        View v;
        seed(v.fake);
        v.form.Reload();
        QLineEdit* filter = v.form.pnl_Filter->edt_Filter;
        filter->setFocus();
        // The keys filter as they are typed, so by the time Enter arrives the job scanned may have
        // no visible row. Opening it must therefore not depend on the rows shown.
        QTest::keyClicks(filter, scan);
        QString caption;
        // Set up before Enter is pressed, because the key event does not return while a modal
        // dialog is open. The last argument is small where no dialog is expected, so those rows do
        // not hold up the run.
        whenModal<TJob_AddEditDelete>(
            [&](TJob_AddEditDelete* d) {
                caption = d->windowTitle();
                d->btn_Cancel->click();
            },
            opened.isEmpty() ? 300 : 10000);
        QTest::keyClick(filter, Qt::Key_Return);
        QCOMPARE(caption, opened);
        QCOMPARE(filter->text(), filterAfter);
        QCOMPARE(visibleIDs(v.form.vstJobs), shown);
        // Where nothing opens, job 1 stays selected even though the filter has hidden its row.
        QCOMPARE(v.form.JobList().SelectedID(), selected);
        if (!opened.isEmpty()) {
            QCOMPARE(v.form.CurrentJobID(), selected); // the lower lists follow
            QCOMPARE(v.form.PanelText(3), QString("Job ID = %1").arg(selected));
        }
    }

    // The menus are opened both by calling their handlers and, for a job row, by real mouse
    // events, and the state of the actions is read while or just after the menu is up.
    void popupMenus() {
        View v;
        v.form.Reload();
        // Switched on by hand so that the check below proves that opening the menu works out the
        // state anew: with no job listed, Edit must go off again.
        v.form.act_JobEdit->setEnabled(true);
        v.form.vstJobsGetPopupMenu(QPoint(10, 10));
        QVERIFY(v.form.pum_Jobs->isVisible());
        QVERIFY(v.form.act_JobAdd->isEnabled());
        QVERIFY(!v.form.act_JobEdit->isEnabled() && !v.form.act_JobDelete->isEnabled());
        v.form.pum_Jobs->hide();
        seed(v.fake);
        v.form.Reload();
        const QPoint at = rowCentre(v.form.vstJobs, 2);
        // The right click selects the row before the menu event is sent, so the menu's actions
        // apply to the job under the pointer, job 3, and not to job 1 selected by the reload.
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, v.form.vstJobs->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v.form.vstJobs->viewport(), &menu);
        QVERIFY(v.form.pum_Jobs->isVisible());
        QCOMPARE(v.form.JobList().SelectedID(), TID(3));
        QVERIFY(v.form.act_JobEdit->isEnabled() && v.form.act_JobDelete->isEnabled());
        QStringList captions;
        for (QAction* a : v.form.pum_Jobs->actions())
            captions << (a->isSeparator() ? "-" : a->text());
        // The view's own entries; those the view base adds for every list follow.
        QCOMPARE(captions.mid(0, 11),
                 (QStringList{"&Add", "&Edit", "&Delete", "-", "Start Job", "Complete Job", "Job Invoiced",
                              "Job Finalised", "Move Several Jobs...", "-", "Print Job Card"}));
        v.form.pum_Jobs->hide();

        // Job 3 has no items: nothing to return.
        v.form.vstItemsGetPopupMenu(QPoint(10, 10));
        // Returning an item can be started from two actions, and both must be off when there is no
        // item.
        QVERIFY(!v.form.act_Item_Return->isEnabled());
        QVERIFY(!v.form.findChild<QAction*>("pum_ReturnItem")->isEnabled());
        v.form.pum_Items->hide();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 0));
        v.form.vstItemsGetPopupMenu(QPoint(10, 10));
        QVERIFY(v.form.act_Item_Return->isEnabled());
        v.form.pum_Items->hide();
        // Documents: Add always, Delete with one document row selected.
        v.form.vstDocsGetPopupMenu(QPoint(10, 10));
        QCOMPARE(v.form.act_DocAdd->text(), QString("Add Doc"));
        QCOMPARE(v.form.act_DocDelete->text(), QString("Delete Doc"));
        QVERIFY(v.form.act_DocAdd->isEnabled());
        // Compared with the selection count instead of a fixed value, so the check holds whether
        // or not a document row is selected at this point.
        QCOMPARE(v.form.act_DocDelete->isEnabled(), v.form.vstDocs->SelectedCount() == 1);
        v.form.pum_Docs->hide();
    }

    // The tool bar above the filter strip: the popup's workflow actions
    // themselves (not copies, whose state a popup rule or a role lock would
    // not reach), then Move Several Jobs; the lists keep their place below.
    void toolBarHoldsTheWorkflowSteps() {
        View v;
        seed(v.fake);
        v.form.Reload();
        QVERIFY(v.exposed);
        QVERIFY(v.form.ToolBar1->isVisible());
        // Checks the order from top to bottom: tool bar, filter strip, lists. Each part must end
        // above the start of the next, without overlapping.
        QVERIFY(v.form.ToolBar1->geometry().bottom() < v.form.pnl_Filter->geometry().top());
        QVERIFY(v.form.pnl_Filter->geometry().bottom() < v.form.spl_Jobs->geometry().top());
        QCOMPARE(v.form.vstJobs->height(), 400);
        QStringList buttons, captions;
        for (QAction* a : v.form.ToolBar1->actions()) {
            QWidget* button = v.form.ToolBar1->widgetForAction(a);
            // An action without a button gives an empty name, so that the comparison below fails
            // instead of the test crashing on a null pointer.
            buttons << (button ? button->objectName() : QString());
            captions << a->text();
            // Compares pointers, so a second action with the same text would not pass.
            QVERIFY2(v.form.pum_Jobs->actions().contains(a), qPrintable(a->text()));
        }
        QCOMPARE(buttons, (QStringList{"tb_JobStart", "tb_JobDone", "tb_JobInvoice", "tb_JobFinalise",
                                       "tb_JobMoveSeveral"}));
        QCOMPARE(captions, (QStringList{"Start Job", "Complete Job", "Job Invoiced", "Job Finalised",
                                        "Move Several Jobs..."}));
    }

    void moveSeveralButtonOpensItsDialog() {
        View v;
        seed(v.fake);
        v.form.Reload();
        auto* button = v.form.ToolBar1->findChild<QToolButton*>("tb_JobMoveSeveral");
        QVERIFY(button && button->isEnabled());
        QString title;
        // Stays at -1 if the dialog never opens, and the check below then fails.
        int rows = -1;
        whenModal<TJobs_MoveSeveral>([&](TJobs_MoveSeveral* d) {
            title = d->windowTitle();
            rows = d->lv_Jobs->topLevelItemCount();
            // Cancel is needed to get out of the modal dialog; until then the click on the button
            // does not return.
            d->btn_Cancel->click();
        });
        const auto before = v.fake.jobs->calls.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(title, QString("Move Several Jobs"));
        QVERIFY(rows > 0); // the listed active job can be started
        QCOMPARE(v.fake.jobs->calls.size(), before); // closed: no step, no reload
    }

    // A workflow button is the action: a Reader's stands disabled with the
    // reason and a click makes no call; a User's runs the step on the
    // selected job whatever its status, since the server decides which step
    // a status allows.
    void workflowButtonsFollowTheirActions_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayWrite");
        QTest::newRow("Reader") << "Reader" << false;
        QTest::newRow("User") << "User" << true;
    }
    void workflowButtonsFollowTheirActions() {
        QFETCH(QString, role);
        QFETCH(bool, mayWrite);
        View v;
        seed(v.fake);
        // The form was built with the role "User", so after changing it the form must be told
        // through ApplyRole; the reload and the row click then show that neither of them unlocks a
        // button.
        v.fake.session.CurrentUser->Role = role.toStdString();
        v.form.ApplyRole(v.fake.session);
        v.form.Reload();
        QTest::mouseClick(v.form.vstJobs->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(v.form.vstJobs, 1)); // job 2, completed
        const QString why = QString::fromLatin1(services::ReadOnlyRoleText);
        for (const char* name : {"tb_JobStart", "tb_JobDone", "tb_JobInvoice", "tb_JobFinalise",
                                 "tb_JobMoveSeveral"}) {
            auto* button = v.form.ToolBar1->findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->isEnabled(), mayWrite);
            if (!mayWrite) QCOMPARE(button->toolTip(), why);
        }
        // The popup's rules leave the locked buttons locked.
        v.form.vstJobsGetPopupMenu(QPoint(10, 10));
        v.form.pum_Jobs->hide();
        auto* start = v.form.ToolBar1->findChild<QToolButton*>("tb_JobStart");
        QCOMPARE(start->isEnabled(), mayWrite);
        MessageRecorder messages;
        const auto before = v.fake.jobs->calls.size();
        QTest::mouseClick(start, Qt::LeftButton);
        if (mayWrite) {
            // The call right after the click is the step; the listing of the reload comes behind
            // it, so back() would not find it.
            QCOMPARE(v.fake.jobs->calls.at(before), std::string("StartJob"));
            QCOMPARE(v.fake.jobs->lastID, TID(2));
        } else {
            QCOMPARE(v.fake.jobs->calls.size(), before);
        }
        // No message in either role: a disabled button swallows the click, and the step of a User
        // succeeds.
        QVERIFY(messages.texts.isEmpty());
    }

    // Tries the refusal first and then the success on the same item, each through a different
    // action, so both ways into the return are covered.
    void returnItem() {
        View v;
        seed(v.fake);
        v.form.Reload(); // job 1 selected, its item 11 selected
        {
            v.fake.items->returnOk = false;
            MessageRecorder messages;
            v.form.findChild<QAction*>("pum_ReturnItem")->trigger();
            QCOMPARE(messages.texts, QStringList{"Item return failed"});
            // After a refusal the items are not fetched again; the count is still that of the
            // reload.
            QCOMPARE(v.fake.items->calls, 1);
        }
        v.fake.items->returnOk = true;
        MessageRecorder messages;
        v.form.act_Item_Return->trigger();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(v.fake.items->returned.back().ID, TID(11));
        // The second listing comes after the accepted return. Item 11 was the only one of job 1,
        // so the list is empty afterwards.
        QCOMPARE(v.fake.items->calls, 2);
        QCOMPARE(visibleIDs(v.form.vstItems), std::vector<TID>{});
    }

    void editAndDeleteNeedASelection() {
        View v;
        v.form.Reload();
        MessageRecorder messages;
        v.form.act_JobEdit->trigger();
        v.form.act_JobDelete->trigger();
        // One message for each action, and no dialog opens to hold up the test.
        QCOMPARE(messages.texts,
                 (QStringList{"Please select a record first", "Please select a record first"}));
    }

    void doubleClickEditsTheJob() {
        View v;
        seed(v.fake);
        v.form.Reload();
        QString caption;
        // Must be in place before the double click, since the dialog keeps that call from
        // returning until Cancel closes it.
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            caption = d->windowTitle();
            d->btn_Cancel->click();
        });
        DoubleClick(v.form.vstJobs->viewport(), rowCentre(v.form.vstJobs, 2));
        QCOMPARE(caption, QString("Edit Job (3)"));
        // A double click on a document opens nothing (yet).
        DoubleClick(v.form.vstDocs->viewport(), QPoint(5, 5));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void emptyDatesAndStatusText() {
        View v;
        seed(v.fake);
        v.form.Reload();
        QAbstractItemModel* m = v.form.vstJobs->model();
        QCOMPARE(m->index(1, 1).data().toString(), QString("Completed"));
        // An unset date is shown as day zero of the date type, 1899-12-30, and not as an empty
        // cell.
        QCOMPARE(m->index(0, 17).data().toString(), QString("1899-12-30 00:00:00"));
        // Item 11 has the quantity 2.0, which is shown without decimals.
        QCOMPARE(v.form.vstItems->model()->index(0, 5).data().toString(), QString("2"));
    }

    // The first view changes one thing in each list and saves; the second, created afterwards,
    // must come up with all three changes. The first is destroyed before the second is built.
    void layoutsSavedAtTeardownAndLoadedAtCreation() {
        {
            View v;
            v.form.vstJobs->SetColumnVisible(2, false);
            v.form.vstItems->SetColumnVisible(13, true);
            // moveSection takes visual positions, while the 5 here is the column's own number, so
            // it is translated first. The column ends up leftmost.
            v.form.vstDocs->header()->moveSection(v.form.vstDocs->header()->visualIndex(5), 0);
            v.form.SaveLayouts();
        }
        View w;
        QVERIFY(!w.form.vstJobs->IsColumnVisible(2));
        QVERIFY(w.form.vstItems->IsColumnVisible(13));
        QCOMPARE(w.form.vstDocs->ColumnPosition(5), 0);
        // Removing the files also proves that each list wrote one, and keeps the changed columns
        // from showing up in later tests. The items and documents are saved as vstJobItems and
        // vstJobDocs, not under the names of the form's members.
        for (const char* name : {"vstJobs", "vstJobItems", "vstJobDocs"})
            QVERIFY(QFile::remove(config_->layoutFilePath(name)));
    }

    void failedLayoutSaveIsReportedAndTheOthersAreSaved() {
        // A folder in the way of the job list's file: that save fails.
        QVERIFY(QDir().mkpath(config_->layoutFilePath("vstJobs")));
        {
            // Created before the view so that it also catches the message raised while the form is
            // being built.
            MessageRecorder messages;
            View v; // the unreadable "file" is reported at creation
            QCOMPARE(messages.kinds, QStringList{"error"});
            v.form.SaveLayouts();
            // One more error, from the job list alone; the other two saves neither fail nor are
            // skipped because of it.
            QCOMPARE(messages.kinds, (QStringList{"error", "error"}));
        }
        QVERIFY(QFile::exists(config_->layoutFilePath("vstJobItems")));
        QVERIFY(QFile::exists(config_->layoutFilePath("vstJobDocs")));
        // The folder must go, or every later view would report the same error at creation. The two
        // good files are removed as well, so that the next view starts with the default layouts.
        QVERIFY(QDir(config_->layoutFilePath("vstJobs")).removeRecursively());
        QFile::remove(config_->layoutFilePath("vstJobItems"));
        QFile::remove(config_->layoutFilePath("vstJobDocs"));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_jobs)
#include "tst_views_jobs.moc"
