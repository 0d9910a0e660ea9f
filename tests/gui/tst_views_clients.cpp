// The clients view and the client dialog. Against the reference server with
// its demo data: hidden clients and row colours, the filter and the count,
// sorting by "Active", add, edit (the same client selected again), the
// delete question, "Create Job ...". Against a fake service: the refusals.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_clients_fakes.h"
#include "tst_scan_input.h"
#include "tst_views_fakes.h"

#include "Client.AddEditDelete.h"
#include "Clients.Form.h"
#include "Jobs.AddEditDelete.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// The IDs of the rows on show, from top to bottom. Rows follow the filter and the sorting, while
// Record() takes a node number, so each row is turned into its node first.
std::vector<TID> shownIDs(TClientsForm& form) {
    std::vector<TID> ids;
    for (int row = 0; row < form.vstClient->model()->rowCount(); ++row)
        ids.push_back(form.ClientList().Record(form.vstClient->NodeOfRow(row))->ID);
    return ids;
}

// Like shownIDs, but gives the records. They are the list's own and not copies, so the tests call
// this again after a reload.
std::vector<const TOrmClient*> shown(TClientsForm& form) {
    std::vector<const TOrmClient*> out;
    for (int row = 0; row < form.vstClient->model()->rowCount(); ++row)
        out.push_back(form.ClientList().Record(form.vstClient->NodeOfRow(row)));
    return out;
}

// Looks through the nodes and not the rows, so a client that the filter hides is found as well.
// The account number must match exactly, letter case included; null if no loaded client has it.
const TOrmClient* listed(TClientsForm& form, const std::string& accNo) {
    for (int i = 0; i < form.vstClient->NodeCount(); ++i)
        if (form.ClientList().Record(i)->AccNo == accNo) return form.ClientList().Record(i);
    return nullptr;
}

// The ID leads to a node and the node to a row. An ID that is not loaded stops at -1, so that
// RowOfNode is not asked about a node that does not exist.
int rowOf(TClientsForm& form, TID id) {
    const int node = form.ClientList().FindNode(id);
    return node < 0 ? -1 : form.vstClient->RowOfNode(node);
}

// Scrolls first, because visualRect gives viewport coordinates and a click meant for a row outside
// the view would miss it.
QPoint rowCentre(TVirtualList* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// Aims at the middle of the section, away from its edges, where a press would start a resize
// instead of a sort.
void clickHeader(TVirtualList* list, int column) {
    QHeaderView* h = list->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Shows the form at a fixed size, with room for rows to click on. It keeps a reference only, so it
// is declared after the form and goes before it.
struct Shown {
    explicit Shown(TClientsForm& f) : form(f) {
        form.resize(1400, 800);
        form.show();
        // Kept for the test to check: a QVERIFY in here would only leave the constructor, and the
        // test would run on.
        exposed = QTest::qWaitForWindowExposed(&form);
    }
    TClientsForm& form;
    bool exposed = false;
};

} // namespace

// One server serves all the tests that need it, and they leave clients behind on it. They
// therefore compare with a count taken after their own first reload and not with a fixed number.
class tst_views_clients : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // Declared after server_ and so destroyed before it.
    std::unique_ptr<services::Session> session_;
    std::unique_ptr<TConfig> config_;

    // A client stored behind the view's back (the view sees it at its next reload).
    TID store(TOrmClient c) {
        // These clients do not pass through the dialog, so the names are set here; the edit test
        // expects to find CreatedBy unchanged after an update.
        c.CreatedBy = c.EditedBy = "admin";
        return session_->ClientService->CreateClient(c);
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        // A failure returns from here with session_ still null. Qt Test then runs none of the test
        // functions, which is why they use session_ unchecked, but it still calls cleanupTestCase.
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        // Null if the server did not start or the sign-in failed.
        if (session_) session_->Disconnect();
        SetConfig(nullptr);
    }

    // ---- against the reference server ------------------------------------------

    void createdEmptyThenHiddenClientsByTheToggle() {
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        QVERIFY(s.exposed);
        QCOMPARE(form.vstClient->NodeCount(), 0); // nothing loaded before the tab is shown
        QVERIFY(form.ActiveOnly());
        QCOMPARE(form.vstClient->ColumnCount(), 15);
        QCOMPARE(form.vstClient->ColumnText(14), QString("Active"));

        form.Reload();
        const int active = form.vstClient->NodeCount();
        QVERIFY(active > 0);
        QVERIFY(!listed(form, "C012")); // the demo's inactive client
        // The colour callback takes a pointer to a non-const record, hence the cast.
        for (const TOrmClient* c : shown(form))
            QCOMPARE(form.vstClient->onRowColour(const_cast<TOrmClient*>(c)).value(), RowColourGreen);

        form.SetShowInactive(true); // the toggle switched on
        QVERIFY(!form.ActiveOnly());
        // Holds only while C012 is the one inactive client on the server. The edit test further
        // down leaves T-EDIT inactive, so this test has to come before it; Qt Test runs the
        // functions in the order of their declaration.
        QCOMPARE(form.vstClient->NodeCount(), active + 1);
        const TOrmClient* hidden = listed(form, "C012");
        QVERIFY(hidden);
        QCOMPARE(form.vstClient->onRowColour(const_cast<TOrmClient*>(hidden)).value(), RowColourGrey);
        QCOMPARE(form.vstClient->CellText(rowOf(form, hidden->ID), 14), QString("N"));

        // Sorting by "Active" puts the inactive client first, ascending.
        clickHeader(form.vstClient, 14);
        QCOMPARE(shown(form).front()->AccNo, std::string("C012"));
        QVERIFY(shown(form).back()->IsActive);

        form.SetShowInactive(false);
        QCOMPARE(form.vstClient->NodeCount(), active);
    }

    void filterOnAMixedCaseEmailPartCountsAllClients() {
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        form.Reload();
        const int all = form.vstClient->NodeCount();
        const QString count = QString("Client Records = %1").arg(all);
        QCOMPARE(form.PanelText(0), count);

        // The typed case differs from the stored one in nearly every letter, so a filter that
        // minds letter case would show no row. The part must fit one client alone, also among
        // those that other tests store.
        QTest::keyClicks(form.pnl_Filter->edt_Filter, "nAlEdI.KhU"); // Naledi.Khumalo@mail.example
        QCOMPARE(shown(form).size(), std::size_t(1));
        QCOMPARE(shown(form).front()->Email, std::string("Naledi.Khumalo@mail.example"));
        QCOMPARE(form.PanelText(0), count); // hidden rows are counted too

        QTest::mouseClick(form.pnl_Filter->btn_FilterClear, Qt::LeftButton);
        QVERIFY(form.pnl_Filter->edt_Filter->text().isEmpty());
        QCOMPARE(int(shown(form).size()), all);
        QCOMPARE(form.PanelText(0), count);
    }

    void addWithOnlyAnAccountNumber() {
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        form.Reload();
        const int before = form.vstClient->NodeCount();
        // Filled while the dialog is open and compared once it has closed. A QCOMPARE that failed
        // inside the callback would leave only the callback, with the dialog still open and
        // trigger() still waiting for it.
        struct Seen {
            QString title, ok, message;
            bool focusOnAccount = false, stayedOpen = false, activeChecked = false;
            QStringList tabOrder;
            QSize size;
        } seen;
        // Set up before the action, since trigger() returns only after the dialog has closed.
        whenModal<TClient_AddEditDelete>([&](TClient_AddEditDelete* d) {
            seen.title = d->windowTitle();
            seen.ok = d->btn_Ok->text();
            seen.activeChecked = d->cbx_IsActive->isChecked();
            seen.size = d->size();
            // Tab from the account number box, where the dialog opens, round to it again.
            for (int i = 0; i < 13 && d->focusWidget(); ++i) {
                // Thirteen names for twelve controls: the thirteenth must be edt_AccountNo again,
                // which shows that the order closes. The two memos have to let Tab pass as well,
                // or the walk would stay in them.
                seen.tabOrder << d->focusWidget()->objectName();
                QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            }
            // The last Tab of the loop went one control past the account number, so the focus is
            // put back to where the dialog opened.
            d->edt_AccountNo->setFocus();
            {
                // Lives for this one click, so seen.message holds just what the dialog says to an
                // empty account number.
                MessageRecorder messages;
                QTest::mouseClick(d->btn_Ok, Qt::LeftButton); // nothing typed
                seen.message = messages.texts.join("|");
            }
            seen.stayedOpen = d->isVisible();
            seen.focusOnAccount = d->focusWidget() == d->edt_AccountNo;
            // The same dialog goes on after the refusal: one typed field is enough for the second
            // click on Ok to close it.
            QTest::keyClicks(d->edt_AccountNo, "T-ONLY");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.act_Add->trigger();
        QCOMPARE(seen.tabOrder,
                 (QStringList{"edt_AccountNo", "edt_Name", "edt_Surname", "edt_Email", "edt_CellNo",
                              "mmo_Address", "edt_Company", "edt_VatNo", "mmo_Notes", "cbx_IsActive",
                              "btn_Ok", "btn_Cancel", "edt_AccountNo"}));
        QCOMPARE(seen.size, QSize(TClient_AddEditDelete::DialogWidth, TClient_AddEditDelete::DialogHeight));
        QCOMPARE(seen.title, QString("New Client"));
        QCOMPARE(seen.ok, QString("Add"));
        QVERIFY(seen.activeChecked);
        QCOMPARE(seen.message, QString("Must have an Account number"));
        QVERIFY(seen.stayedOpen);
        QVERIFY(seen.focusOnAccount);

        QCOMPARE(form.vstClient->NodeCount(), before + 1); // reloaded
        const TOrmClient* added = listed(form, "T-ONLY");
        QVERIFY(added);
        QVERIFY(added->IsActive);
        // Boxes that were left empty must be stored as empty texts, not filled with anything.
        QVERIFY(added->FirstName.empty() && added->Surname.empty() && added->Email.empty() &&
                added->Address.empty() && added->Notes.empty());
        QCOMPARE(added->CreatedBy, std::string("admin"));
        QCOMPARE(added->EditedBy, std::string("admin"));
    }

    // Two edits of one client: the first must leave it selected after the reload, the second makes
    // it inactive and so takes it off the list. The client stays on the server, inactive.
    void editSelectsTheSameClientAgainAndInactiveLeavesTheList() {
        TOrmClient c;
        c.AccNo = "T-EDIT";
        c.FirstName = "Edith";
        c.Surname = "Editor";
        // Stored with "\r\n", while the dialog is expected to give lines parted by "\n" alone: the
        // split further down would show a leftover "\r" at the end of "1 First Road".
        c.Address = "1 First Road\r\nTown";
        c.IsActive = true;
        const TID id = store(c);
        QVERIFY(id > 0);
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        form.Reload();
        QVERIFY(rowOf(form, id) > 0); // not the first row, which a reload selects by itself

        struct Seen {
            QString title, ok, surname, address;
        } seen;
        whenModal<TClient_AddEditDelete>([&](TClient_AddEditDelete* d) {
            seen.title = d->windowTitle();
            seen.ok = d->btn_Ok->text();
            seen.surname = d->edt_Surname->text();
            seen.address = d->mmo_Address->toPlainText();
            d->mmo_Notes->setPlainText("Prefers e-mail\nafter five");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // The row may lie below the visible part of the list; rowCentre scrolls to it before it
        // gives the point.
        DoubleClick(form.vstClient->viewport(), rowCentre(form.vstClient, rowOf(form, id)));
        QCOMPARE(seen.title, QString("Edit Client (%1)").arg(id));
        QCOMPARE(seen.ok, QString("Update"));
        QCOMPARE(seen.surname, QString("Editor"));
        QCOMPARE(seen.address.split('\n'), (QStringList{"1 First Road", "Town"})); // shown as two lines
        QCOMPARE(form.CurrentClientID(), id);
        // Looked up by ID again, as the update reloaded the list: the selected record must be the
        // one that the list holds now.
        QCOMPARE(form.vstClient->SelectedRecord(),
                 static_cast<void*>(form.ClientList().Record(form.ClientList().FindNode(id))));
        const TOrmClient* edited = form.ClientList().Record(form.ClientList().FindNode(id));
        // Only the notes were typed over, so they must arrive with their line break while
        // CreatedBy stays as stored.
        QCOMPARE(edited->Notes, std::string("Prefers e-mail\nafter five"));
        QCOMPARE(edited->CreatedBy, std::string("admin"));

        // Unchecking "Active": gone from the list while hidden clients are not shown.
        whenModal<TClient_AddEditDelete>([&](TClient_AddEditDelete* d) {
            d->cbx_IsActive->setChecked(false);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // Needs no new click, because the first edit left this client selected. If the selection
        // had moved, another client would become inactive and the check below would fail.
        form.act_Edit->trigger();
        QCOMPARE(form.ClientList().FindNode(id), -1);
    }

    void deleteAsksWithTheNamesAndNoDeletesNothing() {
        TOrmClient nameless;
        nameless.AccNo = "T-NONAME";
        nameless.IsActive = true;
        const TID id = store(nameless);
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        form.Reload();
        const int before = form.vstClient->NodeCount();
        QTest::mouseClick(form.vstClient->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(form.vstClient, rowOf(form, id)));
        QCOMPARE(form.CurrentClientID(), id);
        // A marker for reloads: stored after the form loaded its list, T-LATER can appear there
        // only through another reload. After "no" the count must still be the old one, after "yes"
        // the client must be listed.
        TOrmClient other;
        other.AccNo = "T-LATER";
        other.IsActive = true;
        QVERIFY(store(other) > 0); // a reload would list it
        {
            // Answers the question with "no"; the recorder further down answers "yes".
            MessageRecorder no(false);
            form.act_Delete->trigger();
            QCOMPARE(no.kinds, QStringList{"question"});
            QCOMPARE(no.captions, QStringList{"Delete Client"});
            QCOMPARE(no.texts, QStringList{"Delete Client -  "}); // empty names: the one blank between
        }
        QCOMPARE(form.vstClient->NodeCount(), before); // not reloaded
        TOrmClient back;
        // Asks the server itself, since a list that was not reloaded would look the same if the
        // client had been deleted.
        QVERIFY(session_->ClientService->ReadClient(id, back));

        {
            MessageRecorder yes(true);
            form.act_Delete->trigger();
            QCOMPARE(yes.texts, QStringList{"Delete Client -  "});
        }
        QCOMPARE(form.ClientList().FindNode(id), -1);
        QVERIFY(listed(form, "T-LATER")); // reloaded
        QVERIFY(!session_->ClientService->ReadClient(id, back));
    }

    void createJobNeedsASelectionAndCarriesTheClient() {
        TClientsForm form(nullptr, *session_);
        Shown s(form);
        form.Reload();
        // A reload selects the first row by itself, so the state without a selection has to be
        // made.
        form.vstClient->ClearSelectionNodes();
        {
            MessageRecorder messages;
            // An empty name means that no dialog opened: the message came in its place.
            QCOMPARE(vantorly::testing::modalOpenedBy([&] { form.act_NewJob->trigger(); }), QString());
            QCOMPARE(messages.texts, QStringList{"Please select a record first"});
        }

        // The popup: edit and delete need one selected row, "Create Job ..." keeps its state.
        form.vstClientGetPopupMenu(form.vstClient->viewport()->mapToGlobal(QPoint(5, 5)));
        // Nothing is selected at this point. "Create Job ..." stays enabled all the same, which is
        // why the action has to check for a selection itself, as seen above.
        QVERIFY(form.act_Add->isEnabled() && form.act_NewJob->isEnabled());
        QVERIFY(!form.act_Edit->isEnabled() && !form.act_Delete->isEnabled());
        // An open popup takes the mouse input, and the next step is a click on a row.
        form.pum_Clients->hide();

        const TOrmClient* john = listed(form, "C001");
        QTest::mouseClick(form.vstClient->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(form.vstClient, rowOf(form, john->ID)));
        struct Seen {
            QString account, surname, ok;
        } seen;
        whenModal<TJob_AddEditDelete>([&](TJob_AddEditDelete* d) {
            seen.account = d->edt_AccountNo->text();
            seen.surname = d->edt_Surname->text();
            seen.ok = d->btn_Ok->text();
            // Cancelled, as only what the dialog was filled with matters here; no job is to be
            // stored.
            QTest::mouseClick(d->btn_Cancel, Qt::LeftButton);
        });
        form.act_NewJob->trigger();
        QCOMPARE(seen.account, QString("C001"));
        QCOMPARE(seen.surname, QString("Smith"));
        QCOMPARE(seen.ok, QString("New"));
    }

    // ---- the counter scanner, over a fake service ---------------------------------

    // The account number, then Enter, as a scanner sends it.
    void scannedAccountNumberSelectsTheClient_data() {
        // An empty filterAfter stands for a scan that found its client, and the test then checks
        // all rows instead of the column "shown". Otherwise the scanned text stays in the filter
        // and "shown" lists the rows that are left.
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("filterAfter");
        QTest::addColumn<std::vector<TID>>("shown"); // with the filter emptied: every row
        QTest::addColumn<TID>("selected");
        QTest::addColumn<bool>("belowTheView"); // the row is out of view before the scan
        // C001 is also part of C0012: only the whole number is a match.
        QTest::newRow("exact account number") << "C001"
                                              << "" << std::vector<TID>{} << TID(1) << false;
        QTest::newRow("letter case ignored") << "c0012"
                                             << "" << std::vector<TID>{} << TID(2) << false;
        // Clients 4 ("ab-7") and 5 ("AB-7") both match, as letter case does not count. No single
        // one can be chosen, so the filter stays with both rows and the first of them is selected.
        QTest::newRow("several clients share it") << "AB-7"
                                                  << "AB-7" << std::vector<TID>{4, 5} << TID(4) << false;
        // "C00" is part of C001 and C0012 but equals neither, so it only filters, and client 1
        // keeps the selection it had from the reload.
        QTest::newRow("part of account numbers") << "C00"
                                                 << "C00" << std::vector<TID>{1, 2} << TID(1) << false;
        // Only listed clients count: C003 is inactive and not loaded.
        QTest::newRow("client not listed") << "C003"
                                           << "C003" << std::vector<TID>{} << TID(1) << false;
        // "Eve" is the first name of client 5. The filter shows that row, but the selection stays
        // on client 1, although its row is now hidden.
        QTest::newRow("a name, not an account number") << "Eve"
                                                       << "Eve" << std::vector<TID>{5} << TID(1) << false;
        // Client 159 is the last of the added rows, so the scan has to scroll to it as well as
        // select it.
        QTest::newRow("far down the list") << "z159"
                                           << "" << std::vector<TID>{} << TID(159) << true;
    }
    void scannedAccountNumberSelectsTheClient() {
        QFETCH(QString, scan);
        QFETCH(QString, filterAfter);
        QFETCH(std::vector<TID>, shown);
        QFETCH(TID, selected);
        QFETCH(bool, belowTheView);
        FakeClientSession fake;
        // Client 3 is the inactive one. Clients 4 and 5 have account numbers that differ in letter
        // case alone.
        fake.clients->clients = {client(1, "C001", "Ann", "Able"), client(2, "C0012", "Bob", "Baker"),
                                 client(3, "C003", "Cid", "Cole", false), client(4, "ab-7", "Dee", "Dale"),
                                 client(5, "AB-7", "Eve", "East")};
        for (TID id = 100; id < 160; ++id) // more rows than the list shows at once
            fake.clients->clients.push_back(client(id, std::to_string(id).insert(0, 1, 'Z'), "Fill", "Er"));
        TClientsForm form(nullptr, fake.session);
        Shown s(form);
        QVERIFY(s.exposed);
        form.Reload();
        // The starting point for the cases that expect client 1 at the end: there the scan must
        // not move the selection.
        QCOMPARE(form.ClientList().SelectedID(), TID(1));
        const int target = form.ClientList().FindNode(selected);
        // Checks that the case starts as its data says. If the last row were in view from the
        // start, the check after the scan would prove nothing about scrolling.
        QCOMPARE(!vantorly::testing::rowInView(form.vstClient, target), belowTheView);

        const auto outcome = vantorly::testing::scanInto(form.pnl_Filter->edt_Filter, scan);
        QVERIFY(outcome.typedIntoFilter);
        QCOMPARE(outcome.dialog, QString()); // a client is only selected, never opened
        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(form.pnl_Filter->edt_Filter->text(), filterAfter);
        // With the filter emptied every loaded client must have a row again and the chosen one
        // must be in view. With text left in it, exactly the expected rows remain.
        if (filterAfter.isEmpty()) {
            QCOMPARE(form.vstClient->model()->rowCount(), form.vstClient->NodeCount());
            QVERIFY(vantorly::testing::rowInView(form.vstClient, target));
        } else
            QCOMPARE(shownIDs(form), shown);
        QCOMPARE(form.ClientList().SelectedID(), selected);
        // The selection in the list and the client that the form works with are asked for
        // separately and have to agree.
        QCOMPARE(form.CurrentClientID(), selected);
    }

    // ---- refusals, over a fake service -------------------------------------------

    void listRefusedLeavesTheListEmpty() {
        FakeClientSession fake;
        // The refusal is a plain false and not an exception, so the form has to give the message
        // itself.
        fake.clients->listOk = false;
        TClientsForm form(nullptr, fake.session);
        Shown s(form);
        MessageRecorder messages;
        form.Reload();
        QCOMPARE(messages.texts, QStringList{"Error retrieving Clients"});
        QCOMPARE(form.vstClient->NodeCount(), 0);
        QCOMPARE(form.PanelText(0), QString("Client Records = 0"));
        // The same flag again changes nothing; another one reloads.
        form.SetActiveOnly(true);
        // The form starts with active clients only, so setting true is no change and the count
        // stays at the one call from Reload(). That call was refused but counts.
        QCOMPARE(fake.clients->count("ListClients"), 1);
        form.SetActiveOnly(false);
        QCOMPARE(fake.clients->count("ListClients"), 2);
    }

    void refusedSavesKeepTheDialogOpenAndTheRecord_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("message");
        QTest::newRow("create") << false << "Error adding record";
        QTest::newRow("update") << true << "Error updating record";
    }
    // The same steps for both actions. The update needs a selected client, which the reload
    // provides: the fake session comes with clients of its own, C001 first.
    void refusedSavesKeepTheDialogOpenAndTheRecord() {
        QFETCH(bool, update);
        QFETCH(QString, message);
        FakeClientSession fake;
        // 0 in place of a new ID means that the client was not created.
        fake.clients->createResult = 0;
        fake.clients->updateOk = false;
        TClientsForm form(nullptr, fake.session);
        Shown s(form);
        form.Reload();
        struct Seen {
            QString messages;
            bool stayedOpen = false;
            QString typed;
        } seen;
        whenModal<TClient_AddEditDelete>([&](TClient_AddEditDelete* d) {
            d->edt_AccountNo->setText("C-NEW");
            d->edt_Company->setText("Typed Company");
            {
                MessageRecorder messages;
                QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
                // Read inside the callback, while the dialog with the typed text is still there to
                // look at.
                seen.messages = messages.texts.join("|");
            }
            seen.stayedOpen = d->isVisible();
            seen.typed = d->edt_Company->text();
            // The refusal left the dialog open, so it has to be closed here, or trigger() would
            // not return.
            QTest::mouseClick(d->btn_Cancel, Qt::LeftButton);
        });
        (update ? form.act_Edit : form.act_Add)->trigger();
        QCOMPARE(seen.messages, message);
        QVERIFY(seen.stayedOpen);
        QCOMPARE(seen.typed, QString("Typed Company"));
        QCOMPARE(fake.clients->count("ListClients"), 1); // Cancel: no reload
        // The listed record is as stored: the dialog edited a copy.
        QCOMPARE(form.ClientList().Record(0)->AccNo, std::string("C001"));
        // "Typed Company" went into the dialog alone; finding it here would mean that the dialog
        // wrote to the listed record before the service had accepted it.
        QVERIFY(form.ClientList().Record(0)->Company.empty());
    }

    void refusedDeleteSaysSoWithoutAReload() {
        FakeClientSession fake;
        fake.clients->deleteOk = false;
        TClientsForm form(nullptr, fake.session);
        Shown s(form);
        form.Reload();
        // Answers "yes" to the question and also takes the error that follows, so the texts show
        // both in their order.
        MessageRecorder yes(true);
        form.act_Delete->trigger();
        QCOMPARE(yes.texts, (QStringList{"Delete Client - Ann Able", "Error Deleting Client"}));
        QCOMPARE(fake.clients->count("DeleteClient"), 1);
        QCOMPARE(fake.clients->count("ListClients"), 1);
        // Calls the dialog's own Delete to see its result for a refused delete. It stands after
        // the counts, since it sends another DeleteClient, and the recorder is still alive to
        // answer its question.
        QCOMPARE(TClient_AddEditDelete::Delete(fake.clients->clients[0], nullptr, fake.session),
                 int(mrCancel));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_clients)
#include "tst_views_clients.moc"
