// The job dialog and the workflow. Against the reference server: add, edit,
// delete and each workflow step clicked through the jobs view. Against fake
// services: the failures the server cannot be made to produce.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Jobs.AddEditDelete.h"
#include "Jobs.Form.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uModalResult.h"
#include "uProgram.h"
#include "uVirtualList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// Returns the view row that shows the job, or -1 when none does. It walks the model's rows and
// maps each through NodeOfRow, so a job hidden from the view is not found here, and the result
// goes stale when rows are reloaded or filtered.
int rowOf(TJobsForm& form, TID id) {
    for (int row = 0; row < form.vstJobs->model()->rowCount(); ++row)
        if (form.JobList().Record(form.vstJobs->NodeOfRow(row))->ID == id) return row;
    return -1;
}

// Gives a point for mouse events sent to the tree's viewport. scrollTo comes first because
// visualRect of a row outside the visible part lies outside the viewport, where a click would
// miss. Pass a row that rowOf found; -1 makes an invalid index without a rectangle.
QPoint rowCentre(TJobsForm& form, int row) {
    const QModelIndex index = form.vstJobs->model()->index(row, 0);
    form.vstJobs->scrollTo(index);
    return form.vstJobs->visualRect(index).center();
}

// Looks the job up by node, not by view row, and gives null when the form's list does not hold it.
// The pointer is into the form's list, so the tests call this again after each action instead of
// keeping the result over a reload.
const TOrmJob* findJob(TJobsForm& form, TID id) {
    const int node = form.JobList().FindNode(id);
    return node < 0 ? nullptr : form.JobList().Record(node);
}

} // namespace

// Qt Test runs initTestCase first, then the private slots in the order they are declared, each
// _data slot supplying rows for the slot of the same name, and cleanupTestCase last. The members
// are shared by all the tests, so a test that changes config_ or stores jobs has to put things
// back for those after it.
class tst_editors_jobs : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // The admin's session, which the reference-server tests share. It is declared after server_
    // and is therefore destroyed before it. The tests against fakes do not use it.
    std::unique_ptr<services::Session> session_;
    // Holds the settings for the whole run. The tests change VAT through it, and cleanupTestCase
    // calls SetConfig(nullptr) while this object still exists.
    std::unique_ptr<TConfig> config_;

private slots:
    // The settings are in place before the server starts, and the session needs the port of a
    // running server. A failed check returns from here at once; Qt Test then skips the tests but
    // still runs cleanupTestCase, so the later members may be null there.
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        // Raw amounts have four decimals, so 145000 is 14.5. Jobs added later are checked for this
        // value, also in the tests against fakes.
        config_->VAT = Currency::fromRaw(145000);
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        if (session_) session_->Disconnect(); // null when the set-up failed early
        SetConfig(nullptr);
    }

    // ---- against the reference server ------------------------------------------

    void addEditWorkflowAndDelete() {
        // One job goes through its whole life here: added, edited, started, done, invoiced,
        // finalised and deleted. Each step relies on the state the step before it left, so the
        // order of the blocks cannot be changed.
        TJobsForm form(nullptr, *session_);
        form.resize(1400, 900);
        form.show();
        // Row positions and mouse events need a window that is really on screen, so the test waits
        // for it before it loads the list and works out where to click.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
        QVERIFY(form.vstJobs->NodeCount() > 0); // demo data
        const int before = form.vstJobs->NodeCount();
        TRawUtf8DynArray techs;
        QVERIFY(session_->UserService->ListTechs(techs));

        // Add: account number, a fault typed in that is in no list, a technician.
        QString addCaption, okCaption;
        // Starts at -1, so the check for more than 0 also fails when the dialog never opened and
        // the callback never ran.
        int faultsOffered = -1;
        // The callback has to be registered before the action is triggered, because trigger() does
        // not return until the modal dialog closes. It only copies values into locals, which are
        // checked afterwards: a failing QCOMPARE inside would return from the lambda alone, before
        // the click that closes the dialog.
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            addCaption = d->windowTitle();
            okCaption = d->btn_Ok->text();
            faultsOffered = d->cb_FaultDescr->count();
            QTest::keyClicks(d->edt_AccountNo, "ACC-T1");
            QTest::keyClicks(d->edt_Surname, "Zulu");
            d->cb_FaultDescr->setEditText("Smells of smoke after rain");
            // The name comes from the server's own list when it has one. With an empty list the
            // text "nobody" is typed instead, so the step does not depend on the demo data having
            // technicians.
            d->cb_Technician->setEditText(QString::fromStdString(techs.empty() ? "nobody" : techs[0]));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.act_JobAdd->trigger();
        QCOMPARE(addCaption, QString("Add Job"));
        QCOMPARE(okCaption, QString("Add"));
        QVERIFY(faultsOffered > 0);
        QCOMPARE(form.vstJobs->NodeCount(), before + 1);
        // The new job is recognised by its account number, which makes ACC-T1 a value no demo job
        // may share. 0 stands for not found and is refused just below.
        TID newID = 0;
        for (int i = 0; i < form.vstJobs->NodeCount(); ++i)
            if (form.JobList().Record(i)->AccNo == "ACC-T1") newID = form.JobList().Record(i)->ID;
        QVERIFY(newID > 0);
        {
            // The block ends the life of this pointer before the edit below reloads the list.
            const TOrmJob* j = findJob(form, newID);
            QCOMPARE(j->FaultDescr, std::string("Smells of smoke after rain"));
            QCOMPARE(j->JobStatus, jsActive);
            QCOMPARE(j->VAT.raw(), std::int64_t(145000));
            QCOMPARE(j->CreatedBy, std::string("admin"));
        }

        // Edit by double click: the fields come back; notes changed; VAT and creator kept.
        config_->VAT = Currency::fromRaw(150000);
        QString editCaption, shownFault, updateCaption, shownSurname;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            editCaption = d->windowTitle();
            shownFault = d->cb_FaultDescr->currentText();
            updateCaption = d->btn_Ok->text();
            shownSurname = d->edt_Surname->text();
            d->mmo_Notes->setPlainText("Customer will collect");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // The row is worked out at the moment of the click, since adding the job reloaded the
        // list. The double click opens the modal dialog and returns only when the callback has
        // closed it.
        DoubleClick(form.vstJobs->viewport(), rowCentre(form, rowOf(form, newID)));
        QCOMPARE(editCaption, QString("Edit Job (%1)").arg(newID));
        QCOMPARE(shownFault, QString("Smells of smoke after rain"));
        QCOMPARE(updateCaption, QString("Update"));
        QCOMPARE(shownSurname, QString("Zulu"));
        {
            const TOrmJob* j = findJob(form, newID);
            QCOMPARE(j->Notes, std::string("Customer will collect"));
            QCOMPARE(j->VAT.raw(), std::int64_t(145000));
            QCOMPARE(j->CreatedBy, std::string("admin"));
            QCOMPARE(j->EditedBy, std::string("admin"));
        }
        QCOMPARE(form.CurrentJobID(), newID); // selected again after the reload

        // The workflow, step by step; a step out of order is refused.
        MessageRecorder messages;
        // The job is still active, neither started nor done, so invoicing it is the step out of
        // order.
        form.act_JobInvoice->trigger();
        QCOMPARE(messages.texts, QStringList{"Error updating job"});
        messages.texts.clear();
        form.act_JobStart->trigger();
        QVERIFY(findJob(form, newID)->JobStart.value > 0);
        // The start time must also reach the view. Column 17 has to hold a text beginning with 20,
        // as a date of this century does when the year is written first.
        QCOMPARE(form.vstJobs->model()->index(rowOf(form, newID), 17).data().toString().left(2),
                 QString("20"));
        form.act_JobDone->trigger();
        QCOMPARE(findJob(form, newID)->JobStatus, jsCompleted);
        form.act_JobInvoice->trigger();
        QCOMPARE(findJob(form, newID)->JobStatus, jsInvoiced);
        form.act_JobFinalise->trigger();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(findJob(form, newID), nullptr); // finalised jobs are hidden
        // With all statuses allowed the finalised job is back in the list and still the selected
        // one. The delete action below works on that selection, so this step has to come before
        // it.
        form.SetStatusSet(TJobStatusSet::all());
        QCOMPARE(findJob(form, newID)->JobStatus, jsFinalised);
        QCOMPARE(form.JobList().SelectedID(), newID);

        // Delete: No keeps the job, Yes removes it.
        {
            // The argument is the answer given to questions: false is No, true is Yes. This inner
            // recorder gets the question while it lives, and the block ends it before the next one
            // is made.
            MessageRecorder no(false);
            form.act_JobDelete->trigger();
            QCOMPARE(no.texts, QStringList{QString("Delete Job - ID=%1").arg(newID)});
            // The question carries its own caption, not the program's name.
            QCOMPARE(no.captions, QStringList{"Delete Job"});
            QVERIFY(findJob(form, newID));
        }
        {
            MessageRecorder yes(true);
            form.act_JobDelete->trigger();
            // One entry of kind question means that no error message followed the answer.
            QCOMPARE(yes.kinds, QStringList{"question"});
            QCOMPARE(findJob(form, newID), nullptr);
        }
        // Back to 14.5, because the later tests compare the VAT of new jobs with 145000.
        config_->VAT = Currency::fromRaw(145000);
    }

    // Two people open one job; the first saves a solution, the second fixes
    // the address a minute later. The second save once removed the solution
    // silently; now it meets the first one's change and the user chooses.
    void secondSaveMeetsTheFirst_data() {
        // Each row is the object name of a button in the conflict box. The test finds the button
        // by that name, so renaming a button in the program means changing these rows and the
        // comparisons in the test.
        QTest::addColumn<QString>("button");
        QTest::newRow("reload") << "btn_Reload";
        QTest::newRow("overwrite") << "btn_Overwrite";
        QTest::newRow("cancel") << "btn_Cancel";
    }
    void secondSaveMeetsTheFirst() {
        QFETCH(QString, button);
        // A second session on the same server, under another user name, so that the server can
        // tell the two editors apart in EditedBy.
        std::unique_ptr<services::Session> pieter = SignedInSession(server_->port(), "pieter");
        QVERIFY(pieter);
        TOrmJob fresh;
        fresh.AccNo = "ACC-TWO";
        // The spelling is wrong on purpose: correcting it to "1 Main Road" is the change the
        // second user makes, and the two spellings show later whose version was stored.
        fresh.Address = "1 Mian Road";
        const TID id = session_->JobService->CreateJob(fresh);
        QVERIFY(id > 0);
        // Both copies are read before either user saves, so they carry the same edit stamp. The
        // first save replaces the stamp on the server, which leaves the second copy out of date.
        TOrmJob adminsCopy, pietersCopy;
        QVERIFY(session_->JobService->ReadJob(id, adminsCopy));
        QVERIFY(pieter->JobService->ReadJob(id, pietersCopy));

        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->mmo_FaultSolution->setPlainText("Replaced the fuse");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TJob_AddEditDelete::Edit(adminsCopy, nullptr, *session_), int(mrOk));
        // Read back to have the stamp of the first save. Below, an equal stamp means nothing more
        // was written, and a later one means the second save went through.
        TOrmJob first;
        QVERIFY(session_->JobService->ReadJob(id, first));
        QCOMPARE(first.Solution, std::string("Replaced the fuse"));

        // What the two nested callbacks see is kept here and checked once both windows are closed.
        struct Seen {
            QString text, reloadTip, address, solution;
            bool stillOpen = false;
        } seen;
        MessageRecorder messages;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->mmo_Address->setPlainText("1 Main Road");
            // Registered from inside the dialog's callback and before OK is clicked, because that
            // click opens the conflict box and does not return until the box is closed.
            whenModal<QMessageBox>([&](QMessageBox* box) {
                seen.text = box->text();
                if (auto* reload = box->findChild<QPushButton*>("btn_Reload"))
                    seen.reloadTip = reload->toolTip();
                if (auto* b = box->findChild<QPushButton*>(button)) b->click();
            });
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            // Read after the box has closed. Overwrite has closed the dialog by now, while Reload
            // and Cancel leave it open with different contents.
            seen.stillOpen = d->isVisible();
            seen.address = d->mmo_Address->toPlainText();
            seen.solution = d->mmo_FaultSolution->toPlainText();
            // Without this the modal loop would go on and Edit below would never return.
            if (d->isVisible()) d->btn_Cancel->click();
        });
        // Runs on the second user's session with the outdated copy, so an overwrite is stored
        // under that user's name.
        const int result = TJob_AddEditDelete::Edit(pietersCopy, nullptr, *pieter);
        QCOMPARE(seen.text, QString("This job was changed by admin at %1 after you opened it.")
                                .arg(QString::fromStdString(first.EditedOnText())));
        QVERIFY(seen.reloadTip.contains("lost"));
        QVERIFY(messages.texts.isEmpty()); // no "Error updating record"
        TOrmJob stored;
        // Read through the first user's session, so the checks look at what the server holds and
        // not at what the second dialog believes.
        QVERIFY(session_->JobService->ReadJob(id, stored));
        if (button == "btn_Reload") {
            // The dialog shows the stored job; the typing is gone, nothing saved.
            QCOMPARE(result, int(mrCancel));
            QVERIFY(seen.stillOpen);
            QCOMPARE(seen.address, QString("1 Mian Road"));
            QCOMPARE(seen.solution, QString("Replaced the fuse"));
            QCOMPARE(stored.EditedOn, first.EditedOn);
        } else if (button == "btn_Overwrite") {
            // The second user's version over the first one's, with the new stamp.
            QCOMPARE(result, int(mrOk));
            QVERIFY(!seen.stillOpen);
            QCOMPARE(stored.Address, std::string("1 Main Road"));
            // The whole record is replaced. The second user's copy was read before the solution
            // existed, so its empty solution goes over "Replaced the fuse"; that is the price of
            // choosing Overwrite.
            QCOMPARE(stored.Solution, std::string());
            QCOMPARE(stored.EditedBy, std::string("pieter"));
            QVERIFY(stored.EditedOn > first.EditedOn);
        } else {
            // Back to the dialog with the typing; nothing saved.
            QCOMPARE(result, int(mrCancel));
            QVERIFY(seen.stillOpen);
            QCOMPARE(seen.address, QString("1 Main Road"));
            // Still empty, since Cancel keeps the outdated copy in the dialog and does not bring
            // in the first user's solution.
            QCOMPARE(seen.solution, QString());
            QCOMPARE(stored.EditedOn, first.EditedOn);
            QCOMPARE(stored.Address, std::string("1 Mian Road"));
        }
        // Each data row creates its own job, so it is deleted here before the next row starts.
        QVERIFY(session_->JobService->DeleteJob(id));
        pieter->Disconnect();
    }

    // A job deleted while another user had it open: the save says so, the
    // dialog closes and the jobs view reloads without it.
    void jobDeletedMeanwhileClosesTheDialog() {
        std::unique_ptr<services::Session> pieter = SignedInSession(server_->port(), "pieter");
        QVERIFY(pieter);
        TOrmJob fresh;
        fresh.AccNo = "ACC-GONE";
        const TID id = session_->JobService->CreateJob(fresh);
        QVERIFY(id > 0);
        // The form runs on the second user's session, while the deletion further down goes through
        // the admin's. The form's list therefore still holds the job when Edit is triggered.
        TJobsForm form(nullptr, *pieter);
        form.resize(1400, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
        QVERIFY(rowOf(form, id) >= 0);
        // The edit action works on the current job, so the row has to be selected with a click
        // first.
        QTest::mouseClick(form.vstJobs->viewport(), Qt::LeftButton, {}, rowCentre(form, rowOf(form, id)));
        QCOMPARE(form.CurrentJobID(), id);
        QVERIFY(session_->JobService->DeleteJob(id));

        MessageRecorder messages;
        bool closed = false;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->mmo_Notes->setPlainText("too late");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            // The click returns after the message has been dealt with, so a hidden dialog at this
            // point was closed by the program. The callback does not press Cancel.
            closed = !d->isVisible();
        });
        form.act_JobEdit->trigger();
        QCOMPARE(messages.texts, QStringList{"This job was deleted by another user."});
        QVERIFY(closed);
        QCOMPARE(findJob(form, id), nullptr); // the list was reloaded
        pieter->Disconnect();
    }

    // ---- dialog rules, against fakes ----------------------------------------------

    void accountNumberIsRequired() {
        // The rule is checked in the dialog itself: the message appears, the dialog stays open
        // with the focus in the box to fill, and the service is not called.
        FakeSession fake;
        MessageRecorder messages;
        bool stillOpen = false, focusInAccount = false;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->mmo_Notes->setPlainText("no account");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            // QApplication::focusWidget() is null while no window of the application is active,
            // which can happen in a test run. The dialog's own focusWidget() still names the child
            // that would get the focus, so either answer counts.
            focusInAccount =
                QApplication::focusWidget() == d->edt_AccountNo || d->focusWidget() == d->edt_AccountNo;
            d->btn_Cancel->click();
        });
        QCOMPARE(TJob_AddEditDelete::Add(nullptr, fake.session), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"Must have an Account number"});
        QVERIFY(stillOpen);
        QVERIFY(focusInAccount);
        // The fake keeps the names of the calls it received; none may be CreateJob.
        QCOMPARE(std::count(fake.jobs->calls.begin(), fake.jobs->calls.end(), "CreateJob"), 0);
    }

    // The least a user can enter. It shows which values the dialog supplies by itself: status, log
    // time, VAT rate and user, with the fault and the technician left empty although the lists
    // have entries.
    void onlyAccountNumberCreatesAJob() {
        FakeSession fake;
        fake.jobs->faults = {"No power", "Cracked screen"};
        fake.users->techs = {"tom", "ann"};
        QDateTime opened;
        QStringList shown; // count and text of the fault, technician and status boxes
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            for (QComboBox* box : {d->cb_FaultDescr, d->cb_Technician, d->cb_JobStatus})
                shown << QString::number(box->count()) << box->currentText();
            // Taken from the box while the dialog is open, since the job sent must carry this time
            // and not the time of the click on OK.
            opened = d->dtp_DateLogged->dateTime();
            QTest::keyClicks(d->edt_AccountNo, "A1");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TJob_AddEditDelete::Add(nullptr, fake.session), int(mrOk));
        // Pairs of count and text: 2 faults and nothing chosen, 2 technicians and nothing chosen,
        // 4 statuses with Active chosen.
        QCOMPARE(shown, (QStringList{"2", "", "2", "", "4", "Active"}));
        const TOrmJob& j = fake.jobs->lastCreated;
        QCOMPARE(j.AccNo, std::string("A1"));
        QCOMPARE(j.FaultDescr, std::string());
        QCOMPARE(j.Technician, std::string());
        QCOMPARE(j.JobStatus, jsActive);
        QCOMPARE(j.CreatedBy, std::string("tester"));
        QCOMPARE(j.EditedBy, std::string("tester"));
        QCOMPARE(j.VAT.raw(), std::int64_t(145000));
        // Compared as text down to the second, so the milliseconds a QDateTime may hold do not
        // matter. The next check allows a minute between opening the dialog and now.
        QCOMPARE(StampText(j.JobLogged), opened.toString("yyyy-MM-dd HH:mm:ss").toStdString());
        QVERIFY(std::abs(opened.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Adding and editing share one test body, because a refusal has to look the same in both apart
    // from the message.
    void serverRefusals_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("message");
        QTest::newRow("create") << false << "Error adding record";
        QTest::newRow("update") << true << "Error updating record";
    }
    void serverRefusals() {
        QFETCH(bool, update);
        QFETCH(QString, message);
        FakeSession fake;
        // Both services are set to refuse in either row; the row decides which one is called. An
        // ID of 0 is how a failed create shows.
        fake.jobs->createResult = 0;
        fake.jobs->updateOk = false;
        TOrmJob job = fakes::job(7, jsActive, "Old fault");
        // 14.0 differs from the 14.5 in the settings, so the value sent further down shows that an
        // edit keeps the record's own rate.
        job.VAT = Currency::fromRaw(140000);
        fake.jobs->jobs = {job}; // stored as shown: the refusal is not a change meanwhile
        MessageRecorder messages;
        bool stillOpen = false;
        QString keptInput;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->edt_AccountNo->setText("ACC-9");
            d->cb_FaultDescr->setEditText("New fault");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            keptInput = d->cb_FaultDescr->currentText();
            // A refusal does not end the dialog, so it takes Cancel to close it, and that is why
            // the result is mrCancel in both rows.
            d->btn_Cancel->click();
        });
        const int result = update ? TJob_AddEditDelete::Edit(job, nullptr, fake.session)
                                  : TJob_AddEditDelete::Add(nullptr, fake.session);
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(messages.texts, QStringList{message});
        QVERIFY(stillOpen);
        QCOMPARE(keptInput, QString("New fault"));
        if (update) {
            // The server saw the dialog's values on a copy of the record; the
            // caller's record keeps what is stored, since the update was refused.
            QCOMPARE(fake.jobs->lastUpdated.FaultDescr, std::string("New fault"));
            QCOMPARE(fake.jobs->lastUpdated.VAT.raw(), std::int64_t(140000));
            QCOMPARE(fake.jobs->lastUpdated.EditedBy, std::string("tester"));
            QCOMPARE(job.FaultDescr, std::string("Old fault"));
            // Compared with a freshly built record of the same kind, so the test does not need to
            // know which editor the helper fills in.
            QCOMPARE(job.EditedBy, fakes::job(7, jsActive, "Old fault").EditedBy);
        }
    }

    // An accepted update reaches the server; the caller's record is left to
    // the caller's reload (written into, it would be freed by that reload
    // unseen, still carrying the stamp the server has just replaced).
    void acceptedUpdateReachesTheServerNotTheCallersRecord() {
        FakeSession fake;
        TOrmJob job = fakes::job(7, jsActive, "Old fault");
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->cb_FaultDescr->setEditText("New fault");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            // Only reached with the dialog open when the update was not accepted; Cancel then lets
            // Edit return, and the result check fails instead of the test hanging.
            if (d->isVisible()) d->btn_Cancel->click();
        });
        QCOMPARE(TJob_AddEditDelete::Edit(job, nullptr, fake.session), int(mrOk));
        QCOMPARE(fake.jobs->lastUpdated.FaultDescr, std::string("New fault"));
        QCOMPARE(fake.jobs->lastUpdated.EditedBy, std::string("tester"));
        QCOMPARE(fake.jobs->lastUpdated.ID, TID(7));
        QCOMPARE(job.FaultDescr, std::string("Old fault"));
    }

    // A refused update followed by Cancel once left the typed values in the
    // listed record, shown and found by the filter as if they were stored.
    void failedUpdateLeavesTheListAsStored() {
        FakeSession fake;
        fake.jobs->jobs = {fakes::job(5, jsActive, "before", "n")};
        fake.jobs->updateOk = false;
        TJobsForm form(nullptr, fake.session);
        // No row is clicked before the edit below. The action works on the selection the form has
        // after loading its one job.
        form.Reload();
        MessageRecorder messages;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            d->cb_FaultDescr->setEditText("typed fault");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            d->btn_Cancel->click();
        });
        form.act_JobEdit->trigger();
        QCOMPARE(messages.texts, QStringList{"Error updating record"});
        // The stored fault has to be intact in three places: the view's cell, the record behind
        // the selection, and the text the filter searches, where the typed words may give no rows.
        QCOMPARE(form.vstJobs->model()->index(0, 2).data().toString(), QString("before"));
        QCOMPARE(form.JobList().SelectedRecord()->FaultDescr, std::string("before"));
        form.ApplyFilter("TYPED");
        QCOMPARE(form.vstJobs->model()->rowCount(), 0);
    }

    // OK is pressed without changing anything, so whatever the dialog could not show would be lost
    // on saving. The technician is in no list, the fault list has no such fault set up, and the
    // address has a line break.
    void editShowsTextsNotInThePickLists() {
        FakeSession fake;
        fake.users->techs = {"tom"};
        TOrmJob job = fakes::job(8, jsInvoiced, "Rare fault");
        job.Technician = "left-the-company";
        job.Address = "1 Main Road\nSmalltown";
        QStringList shown; // technician, fault, status, address
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            shown << d->cb_Technician->currentText() << d->cb_FaultDescr->currentText()
                  << d->cb_JobStatus->currentText() << d->mmo_Address->toPlainText();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TJob_AddEditDelete::Edit(job, nullptr, fake.session), int(mrOk));
        QCOMPARE(shown,
                 (QStringList{"left-the-company", "Rare fault", "Invoiced", "1 Main Road\nSmalltown"}));
        QCOMPARE(fake.jobs->lastUpdated.Technician, std::string("left-the-company"));
        QCOMPARE(fake.jobs->lastUpdated.JobStatus, jsInvoiced);
    }

    void pickListFailuresAreSilent() {
        FakeSession fake;
        fake.jobs->faultsOk = false;
        fake.users->techsOk = false;
        MessageRecorder messages;
        // Starting at -1 tells an empty list, count 0, from a dialog that never opened.
        int faults = -1, techs = -1;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            faults = d->cb_FaultDescr->count();
            techs = d->cb_Technician->count();
            d->btn_Cancel->click();
        });
        QCOMPARE(TJob_AddEditDelete::Add(nullptr, fake.session), int(mrCancel));
        QCOMPARE(faults, 0);
        QCOMPARE(techs, 0);
        QVERIFY(messages.texts.isEmpty());
    }

    void newForClientCopiesTheClient() {
        FakeSession fake;
        TOrmClient c;
        c.AccNo = "C-77";
        c.FirstName = "Ann";
        c.Surname = "Lee";
        c.Email = "ann@example.test";
        c.Company = "Lee & Co";
        c.VatNo = "VAT9";
        c.CellNo = "082";
        c.Address = "2 Side St";
        // Filled in so that leaving it out can be seen: both the dialog's notes and the job sent
        // must be empty.
        c.Notes = "not copied";
        QString caption, ok, shownNotes, shownStatus;
        // Nothing is typed. The client's account number meets the rule that a job must have one,
        // so OK goes straight through to CreateJob.
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            caption = d->windowTitle();
            ok = d->btn_Ok->text();
            shownNotes = d->mmo_Notes->toPlainText();
            shownStatus = d->cb_JobStatus->currentText();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TJob_AddEditDelete::NewForClient(c, nullptr, fake.session), int(mrOk));
        QCOMPARE(caption, QString("New Job"));
        QCOMPARE(ok, QString("New"));
        QCOMPARE(shownNotes, QString());
        QCOMPARE(shownStatus, QString("Active"));
        const TOrmJob& j = fake.jobs->lastCreated;
        QCOMPARE(j.AccNo, c.AccNo);
        QCOMPARE(j.FirstName, c.FirstName);
        QCOMPARE(j.Surname, c.Surname);
        QCOMPARE(j.Email, c.Email);
        QCOMPARE(j.Company, c.Company);
        QCOMPARE(j.VatNo, c.VatNo);
        QCOMPARE(j.CellNo, c.CellNo);
        QCOMPARE(j.Address, c.Address);
        QCOMPARE(j.Notes, std::string());
    }

    // The texts are in the order they appear. A refusal after Yes adds the error message behind
    // the question and gives the same result as No.
    void deleteAnswers_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("serverOk");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no") << false << true << int(mrCancel) << QStringList{"Delete Job - ID=7"};
        QTest::newRow("yes") << true << true << int(mrOk) << QStringList{"Delete Job - ID=7"};
        QTest::newRow("yes, refused")
            << true << false << int(mrCancel) << QStringList{"Delete Job - ID=7", "Error Deleting Job"};
    }
    void deleteAnswers() {
        QFETCH(bool, yes);
        QFETCH(bool, serverOk);
        QFETCH(int, result);
        QFETCH(QStringList, texts);
        FakeSession fake;
        fake.jobs->deleteOk = serverOk;
        MessageRecorder messages(yes);
        // Delete opens no edit dialog, so no whenModal is needed; the recorder answers the
        // question. With No the service must not be called at all, with Yes exactly once even when
        // it refuses.
        QCOMPARE(TJob_AddEditDelete::Delete(fakes::job(7, jsActive), nullptr, fake.session), result);
        QCOMPARE(messages.texts, texts);
        QCOMPARE(std::count(fake.jobs->calls.begin(), fake.jobs->calls.end(), "DeleteJob"), yes ? 1 : 0);
    }

    void dialogLayout() {
        FakeSession fake;
        // Built but never shown: sizes and the focus chain are already set after construction.
        TJob_AddEditDelete d(TJob_AddEditDelete::TMode::Add, fake.session);
        // The designed size, as the least it takes, within the screen.
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // boundedTo takes the smaller value of each side, so on a screen with 1024 by 560
        // available the expected size is 853 by 560.
        QCOMPARE(d.size(), QSize(853, 575).boundedTo(screen));
        QCOMPARE(d.minimumSize(), QSize(853, 575).boundedTo(screen));
        QVERIFY(d.maximumWidth() > d.minimumWidth());
        QCOMPARE(d.btn_Ok->size(), QSize(90, 30));
        // Tab order as the form lists the controls.
        const QList<QWidget*> expected = {
            d.edt_AccountNo, d.edt_Name,     d.edt_Surname, d.edt_Email,     d.edt_CellNo,
            d.mmo_Address,   d.edt_Company,  d.edt_VatNo,   d.cb_FaultDescr, d.mmo_FaultSolution,
            d.cb_Technician, d.cb_JobStatus, d.mmo_Notes,   d.btn_Ok,        d.btn_Cancel,
            d.dtp_DateLogged};
        QWidget* w = d.edt_AccountNo;
        for (int i = 1; i < expected.size(); ++i) {
            // The focus chain is a ring of all the widgets in the window, including labels and the
            // inner parts of combo boxes. Widgets that take no focus, pass it on to a proxy or are
            // not in the list are skipped, so each step must land on the next expected control.
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || w->focusProxy() || !expected.contains(w))
                w = w->nextInFocusChain();
            QCOMPARE(w, expected[i]);
        }
    }
};

// The class with Q_OBJECT is defined in this source file, which is why its moc output has to be
// included after it.
VANTORLY_GUI_TEST_MAIN(tst_editors_jobs)
#include "tst_editors_jobs.moc"
