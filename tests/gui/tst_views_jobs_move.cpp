// "Move Several Jobs..." over the reference server: the jobs each step
// offers, the count on OK, the one question, the calls in turn, the grouped
// summary, one reload, a refusal and an error half way, Cancel half way, and
// the job cards of the checked jobs.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"

#include "HttpTransport.h"
#include "Jobs.Form.h"
#include "Jobs.MoveSeveral.h"
#include "uConfig.h"
#include "uReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <set>

using namespace vantorly;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// The real job service with a hook around each workflow call, and the list
// calls counted (one reload is one ListJobsByStatus).
struct HookedJobService : IJobService {
    std::shared_ptr<IJobService> real;
    int lists = 0;
    std::vector<TID> stepped;
    // Before the call: may throw, or answer instead of the server (false).
    std::function<std::optional<bool>(TID)> before;
    // After the call, with the number of calls so far.
    std::function<void(int)> after;

    explicit HookedJobService(std::shared_ptr<IJobService> r) : real(std::move(r)) {}

    bool step(bool (IJobService::*call)(std::int64_t, const std::string&), TID id, const std::string& usr) {
        stepped.push_back(id);
        std::optional<bool> answer;
        if (before) answer = before(id);
        const bool ok = answer ? *answer : (real.get()->*call)(id, usr);
        if (after) after(int(stepped.size()));
        return ok;
    }
    bool ListJobsByStatus(TJobStatusSet set, TOrmJobObjArray& data) override {
        ++lists;
        return real->ListJobsByStatus(set, data);
    }
    bool ListJobs(bool a, TOrmJobObjArray& d) override { return real->ListJobs(a, d); }
    void ListJobsJSON(bool a, RawJson& d) override { real->ListJobsJSON(a, d); }
    std::int64_t CreateJob(const TOrmJob& d) override { return real->CreateJob(d); }
    bool ReadJob(std::int64_t id, TOrmJob& d) override { return real->ReadJob(id, d); }
    bool UpdateJob(const TOrmJob& d) override { return real->UpdateJob(d); }
    bool DeleteJob(std::int64_t id) override { return real->DeleteJob(id); }
    bool StartJob(std::int64_t id, const std::string& u) override {
        return step(&IJobService::StartJob, id, u);
    }
    bool FinishJob(std::int64_t id, const std::string& u) override {
        return step(&IJobService::FinishJob, id, u);
    }
    bool InvoiceJob(std::int64_t id, const std::string& u) override {
        return step(&IJobService::InvoiceJob, id, u);
    }
    bool FinaliseJob(std::int64_t id, const std::string& u) override {
        return step(&IJobService::FinaliseJob, id, u);
    }
    bool ListFaults(TRawUtf8DynArray& d) override { return real->ListFaults(d); }
};

// The IDs a dialog lists, in order, with those the filter hides left out
// when shownOnly.
std::vector<TID> listed(const TJobs_MoveSeveral* d, bool shownOnly = false) {
    std::vector<TID> ids;
    for (int i = 0; i < d->lv_Jobs->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* row = d->lv_Jobs->topLevelItem(i); !shownOnly || !row->isHidden())
            ids.push_back(row->text(0).toLongLong());
    return ids;
}

bool has(const std::vector<TID>& ids, TID id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

class tst_views_jobs_move : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<services::Session> session_;
    std::unique_ptr<services::Session> other_;
    std::unique_ptr<TConfig> config_;
    std::shared_ptr<HookedJobService> hooked_;
    int tag_ = 0;

    // Active jobs of their own fault text, so that the dialog's filter finds
    // exactly them among the demo jobs.
    std::vector<TID> makeJobs(int n, QString& fault) {
        fault = QStringLiteral("moveset%1x").arg(++tag_);
        std::vector<TID> ids;
        for (int i = 0; i < n; ++i) {
            TOrmJob j;
            j.AccNo = "MOVE";
            j.Surname = "Mover";
            j.FaultDescr = fault.toStdString();
            j.Technician = "pieter";
            const std::int64_t id = session_->JobService->CreateJob(j);
            if (id <= 0) return {};
            ids.push_back(id);
        }
        return ids;
    }
    TJobStatus statusOf(TID id) {
        TOrmJob j;
        return other_->JobService->ReadJob(id, j) ? j.JobStatus : TJobStatus(255);
    }

    // Opens the dialog from the view's action on a fresh reload; `inside`
    // acts on it (the dialog is closed after it when still open).
    void runDialog(TJobsForm& form, std::function<void(TJobs_MoveSeveral*)> inside) {
        form.Reload();
        hooked_->lists = 0;
        hooked_->stepped.clear();
        whenModal<TJobs_MoveSeveral>(std::move(inside), 30000);
        form.act_JobMoveSeveral->trigger();
    }
    // Step, filter and Select All in the dialog.
    static void checkAll(TJobs_MoveSeveral* d, int step, const QString& filter) {
        d->cb_Step->setCurrentIndex(step);
        d->edt_Filter->setText(filter);
        d->btn_SelectAll->click();
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
        other_ = SignedInSession(server_->port(), "pieter");
        QVERIFY(other_);
        hooked_ = std::make_shared<HookedJobService>(session_->JobService);
        session_->JobService = hooked_;
    }
    void cleanupTestCase() {
        if (session_) session_->Disconnect();
        if (other_) other_->Disconnect();
        SetConfig(nullptr);
    }
    void init() {
        hooked_->before = nullptr;
        hooked_->after = nullptr;
    }

    void offersTheJobsEachStepAllows() {
        QString fault;
        const std::vector<TID> ids = makeJobs(4, fault);
        QCOMPARE(ids.size(), std::size_t(4));
        const TID fresh = ids[0], started = ids[1], completed = ids[2], invoiced = ids[3];
        QVERIFY(other_->JobService->StartJob(started, "pieter"));
        QVERIFY(other_->JobService->FinishJob(completed, "pieter"));
        QVERIFY(other_->JobService->FinishJob(invoiced, "pieter"));
        QVERIFY(other_->JobService->InvoiceJob(invoiced, "pieter"));

        TJobsForm form(nullptr, *session_);
        std::vector<std::vector<TID>> offered(4);
        std::vector<TID> filtered;
        QStringList okTexts;
        bool okEnabledAtNone = true, printEnabledAtNone = true;
        QString clientCell;
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            for (int s = 0; s < 4; ++s) {
                d->cb_Step->setCurrentIndex(s);
                offered[std::size_t(s)] = listed(d);
            }
            d->cb_Step->setCurrentIndex(1); // Complete Job
            okTexts << d->btn_Ok->text();
            d->edt_Filter->setText(fault.toUpper()); // case ignored
            filtered = listed(d, true);
            d->btn_SelectAll->click();
            okTexts << d->btn_Ok->text();
            // Checks stay while the filter hides their rows.
            d->edt_Filter->clear();
            okTexts << d->btn_Ok->text();
            // A demo job checked beside them; Select None under the filter
            // unchecks only the rows it shows.
            for (int i = 0; i < d->lv_Jobs->topLevelItemCount(); ++i)
                if (QTreeWidgetItem* row = d->lv_Jobs->topLevelItem(i); row->checkState(0) == Qt::Unchecked) {
                    row->setCheckState(0, Qt::Checked);
                    break;
                }
            okTexts << d->btn_Ok->text();
            d->edt_Filter->setText(fault);
            d->btn_SelectNone->click();
            okTexts << d->btn_Ok->text();
            d->edt_Filter->clear();
            d->btn_SelectNone->click();
            okTexts << d->btn_Ok->text();
            okEnabledAtNone = d->btn_Ok->isEnabled();
            printEnabledAtNone = d->btn_PrintCards->isEnabled();
            for (int i = 0; i < d->lv_Jobs->topLevelItemCount(); ++i)
                if (d->lv_Jobs->topLevelItem(i)->text(0).toLongLong() == fresh)
                    clientCell = d->lv_Jobs->topLevelItem(i)->text(1);
            d->btn_Cancel->click();
        });
        QVERIFY(has(offered[0], fresh) && !has(offered[0], started) && !has(offered[0], completed) &&
                !has(offered[0], invoiced));
        QVERIFY(has(offered[1], fresh) && has(offered[1], started) && !has(offered[1], completed) &&
                !has(offered[1], invoiced));
        QVERIFY(!has(offered[2], fresh) && !has(offered[2], started) && has(offered[2], completed) &&
                !has(offered[2], invoiced));
        QVERIFY(!has(offered[3], completed) && has(offered[3], invoiced));
        // Every job offered, demo jobs included, stands in the step's status.
        const TJobStatus from[4] = {jsActive, jsActive, jsCompleted, jsInvoiced};
        for (int s = 0; s < 4; ++s) {
            QVERIFY(!offered[std::size_t(s)].empty());
            for (TID id : offered[std::size_t(s)])
                QCOMPARE(int(statusOf(id)), int(from[s]));
        }
        QCOMPARE(filtered, (std::vector<TID>{fresh, started}));
        QCOMPARE(okTexts, (QStringList{"Move 0 Jobs", "Move 2 Jobs", "Move 2 Jobs", "Move 3 Jobs",
                                       "Move 1 Job", "Move 0 Jobs"}));
        QVERIFY(!okEnabledAtNone && !printEnabledAtNone);
        QCOMPARE(clientCell, QString("Mover"));
        QVERIFY(hooked_->stepped.empty());
        QCOMPARE(hooked_->lists, 0); // Cancel: no reload
    }

    // Another user completes one of the checked jobs while the dialog is
    // open: the server refuses that one, the others still move.
    void movesWithOneQuestionOneReloadAndTheSummary() {
        QString fault;
        const std::vector<TID> ids = makeJobs(4, fault);
        QCOMPARE(ids.size(), std::size_t(4));
        TJobsForm form(nullptr, *session_);
        bool progressSeen = false;
        hooked_->after = [&](int) {
            progressSeen |= bool(QApplication::activeModalWidget() &&
                                 qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()));
        };
        MessageRecorder messages(true);
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            QVERIFY(other_->JobService->FinishJob(ids[1], "pieter"));
            d->btn_Ok->click();
        });
        QCOMPARE(messages.kinds, (QStringList{"question", "message"}));
        QCOMPARE(messages.texts[0], QString("Mark 4 jobs as completed?"));
        QCOMPARE(messages.texts[1],
                 QString("3 jobs completed; 1 could not be moved: %1 (Error updating job)").arg(ids[1]));
        QCOMPARE(hooked_->stepped, ids); // in list order, each once
        QCOMPARE(hooked_->lists, 1);
        QVERIFY(!progressSeen);
        for (TID id : ids)
            QCOMPARE(int(statusOf(id)), int(jsCompleted));
        // The view shows them as the server has them now.
        for (TID id : ids)
            QCOMPARE(int(form.JobList().Record(form.JobList().FindNode(id))->JobStatus), int(jsCompleted));
    }

    void everyJobMovedSaysNothingMore() {
        QString fault;
        const std::vector<TID> ids = makeJobs(1, fault);
        TJobsForm form(nullptr, *session_);
        MessageRecorder messages(true);
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 0, fault);
            d->btn_Ok->click();
        });
        QCOMPARE(messages.texts, QStringList{"Mark 1 job as started?"});
        QCOMPARE(hooked_->lists, 1);
        TOrmJob j;
        QVERIFY(other_->JobService->ReadJob(ids[0], j));
        QVERIFY(j.JobStart.value != 0);
    }

    void noToTheQuestionKeepsTheDialogAndCallsNothing() {
        QString fault;
        makeJobs(2, fault);
        TJobsForm form(nullptr, *session_);
        MessageRecorder messages(false);
        bool stillOpen = false;
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            d->btn_Ok->click();
            stillOpen = d->isVisible();
        });
        QCOMPARE(messages.texts, QStringList{"Mark 2 jobs as completed?"});
        QVERIFY(stillOpen);
        QVERIFY(hooked_->stepped.empty());
        QCOMPARE(hooked_->lists, 0);
    }

    // A refusal and an error of the call half way: the rest still move, and
    // the summary groups the jobs by the single action's message.
    void failuresHalfWayGroupedByMessage() {
        QString fault;
        const std::vector<TID> ids = makeJobs(6, fault);
        QCOMPARE(ids.size(), std::size_t(6));
        hooked_->before = [&](TID id) -> std::optional<bool> {
            if (id == ids[1] || id == ids[4]) return false;
            if (id == ids[2]) throw services::NotAllowedError("role");
            return std::nullopt;
        };
        TJobsForm form(nullptr, *session_);
        MessageRecorder messages(true);
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            d->btn_Ok->click();
        });
        QCOMPARE(messages.kinds, (QStringList{"question", "message"}));
        QCOMPARE(messages.texts[1],
                 QString("3 jobs completed; 3 could not be moved: %1, %2 (Error updating job); "
                         "%3 (You are not allowed to do this)")
                     .arg(ids[1])
                     .arg(ids[4])
                     .arg(ids[2]));
        QCOMPARE(hooked_->stepped, ids);
        QCOMPARE(hooked_->lists, 1);
        for (std::size_t i : {0u, 3u, 5u})
            QCOMPARE(int(statusOf(ids[i])), int(jsCompleted));
        for (std::size_t i : {1u, 2u, 4u})
            QCOMPARE(int(statusOf(ids[i])), int(jsActive));
    }

    // From 20 jobs up a progress dialog runs with the calls; Cancel stops
    // before the next call.
    void cancelHalfWay() {
        QString fault;
        const std::vector<TID> ids = makeJobs(25, fault);
        QCOMPARE(ids.size(), std::size_t(25));
        bool progressSeen = false;
        hooked_->after = [&](int calls) {
            auto* p = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            progressSeen |= p != nullptr;
            if (calls == 7 && p) p->cancel();
        };
        TJobsForm form(nullptr, *session_);
        MessageRecorder messages(true);
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            d->btn_Ok->click();
        });
        QVERIFY(progressSeen);
        QCOMPARE(messages.texts.value(0), QString("Mark 25 jobs as completed?"));
        QCOMPARE(messages.texts.value(1), QString("7 jobs completed; cancelled, 18 not moved"));
        QCOMPARE(hooked_->stepped, std::vector<TID>(ids.begin(), ids.begin() + 7));
        QCOMPARE(hooked_->lists, 1);
        int completed = 0;
        for (TID id : ids)
            completed += statusOf(id) == jsCompleted;
        QCOMPARE(completed, 7);
    }

    // An ended session stops the run: the summary, no reload of our own,
    // and the error goes on to the handler.
    void endedSessionStopsTheRun() {
        QString fault;
        const std::vector<TID> ids = makeJobs(3, fault);
        hooked_->before = [&](TID id) -> std::optional<bool> {
            if (id == ids[1]) throw services::SessionExpiredError("ended");
            return std::nullopt;
        };
        TJobsForm form(nullptr, *session_);
        MessageRecorder messages(true);
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            d->btn_Ok->click();
        });
        QCOMPARE(hooked_->stepped, (std::vector<TID>{ids[0], ids[1]}));
        QCOMPARE(hooked_->lists, 0);
        QCOMPARE(messages.texts.value(1),
                 QString("1 job completed; stopped, 2 not moved (the session with the server ended)"));
        QCOMPARE(messages.kinds.value(2), QString("error")); // the handler's box: no session handler here
        QCOMPARE(int(statusOf(ids[2])), int(jsActive));
    }

    void printsTheCardsOfTheCheckedJobs() {
        QString fault;
        const std::vector<TID> ids = makeJobs(2, fault);
        TJobsForm form(nullptr, *session_);
        int pages = 0;
        bool previewShown = false;
        runDialog(form, [&](TJobs_MoveSeveral* d) {
            checkAll(d, 1, fault);
            whenModal<TReportPreview>([&](TReportPreview* p) {
                previewShown = true;
                pages = p->PagesShown();
                p->reject();
            });
            d->btn_PrintCards->click();
            d->btn_Cancel->click();
        });
        QVERIFY(previewShown);
        QCOMPARE(pages, int(ids.size())); // one card of one page per checked job
        QVERIFY(hooked_->stepped.empty());
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_jobs_move)
#include "tst_views_jobs_move.moc"
