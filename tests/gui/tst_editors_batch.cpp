// Batch edit and add-to-job from the stock views. Against the reference
// server, clicked through: one field of several items stored in one go
// (typed, chosen, cleared), the pick lists of each field, a selected row the
// filter hides, the booking of general and serialised items with the level
// checks, and the stock level moving with a booking and its return on the
// jobs tab. Against fakes: exactly what the dialogs send, the selection in
// list order, and every refusal with its message.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_batch_fakes.h"

#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "SerStock.Form.h"
#include "Stock.AddToJob.h"
#include "Stock.Batch.h"
#include "Users.Login.h"
#include "uModalResult.h"
#include "uVirtualList.h"
#include "uZubComboBox.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::whenModal;

namespace {

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList withClearField(const TRawUtf8DynArray& values) {
    QStringList out{TBatch_Stock_Combo::ClearField};
    for (const std::string& v : values)
        out << QString::fromStdString(v);
    return out;
}

void clickRow(TVirtualList* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, at);
}

// Clicks the rows of these records: the first plainly, the others with Ctrl.
template <class R> void selectIDs(TRecordList<R>& list, const std::vector<TID>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int row = list.Tree()->RowOfNode(list.FindNode(ids[i]));
        QVERIFY2(row >= 0, qPrintable(QString("row of %1").arg(ids[i])));
        clickRow(list.Tree(), row, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
}

void typeInto(QWidget* w, const QString& text) {
    if (auto* box = qobject_cast<QComboBox*>(w)) w = box->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) spin->selectAll();
    QTest::keyClicks(w, text);
}

// What a batch dialog showed when it opened.
struct BatchSeen {
    QString dialogClass, caption, label, count, value;
    QStringList list;
    TIDDynArray ids;
    // The dialog's focus widget (the window may not be active yet).
    bool focused = false;
    bool memoScrollBars = false;
};

template <class D> void see(D* d, BatchSeen& seen) {
    seen.dialogClass = QString::fromLatin1(d->metaObject()->className());
    seen.caption = d->windowTitle();
    seen.label = d->lbl_Value->text();
    seen.count = d->lbl_Count->text();
    seen.ids = d->IDs();
    if constexpr (std::is_same_v<D, TBatch_Stock_Combo>) {
        seen.list = items(d->cb_Combo);
        seen.value = d->cb_Combo->currentText();
        seen.focused = d->focusWidget() == d->cb_Combo || d->focusWidget() == d->cb_Combo->lineEdit();
    } else {
        seen.value = d->mmo_Memo->toPlainText();
        seen.focused = d->focusWidget() == d->mmo_Memo;
        seen.memoScrollBars =
            d->mmo_Memo->verticalScrollBar()->isVisible() || d->mmo_Memo->horizontalScrollBar()->isVisible();
    }
}

// What the add-to-job dialog showed and answered.
struct BookingSeen {
    QString caption, okCaption, labelBefore, labelAfter;
    std::vector<TID> jobs;
    QStringList messages;
    bool openAfterRefusals = false;
};

std::vector<TID> listedIDs(const TOrmJobObjArray& jobs) {
    std::vector<TID> ids;
    for (const TOrmJob& j : jobs)
        ids.push_back(j.ID);
    return ids;
}

// Books `quantity` of the view's selected item onto the first listed job
// (or `job`): every refused quantity first, each answered by a message that
// leaves the dialog open.
BookingSeen book(TStockForm& view, const QStringList& refused, const QString& quantity, TID job = 0,
                 MessageRecorder* messages = nullptr) {
    BookingSeen seen;
    whenModal<Tfrm_Stock_AddToJob>([&](Tfrm_Stock_AddToJob* d) {
        seen.caption = d->windowTitle();
        seen.okCaption = d->btn_OK->text();
        seen.jobs = listedIDs(d->Jobs());
        seen.labelBefore = d->Label1->text();
        int row = 0;
        if (job)
            for (int r = 0; r < d->vstJobs->model()->rowCount(); ++r)
                if (d->Jobs()[std::size_t(d->vstJobs->NodeOfRow(r))].ID == job) row = r;
        clickRow(d->vstJobs, row);
        seen.labelAfter = d->Label1->text();
        for (const QString& q : refused) {
            typeInto(d->fse_Quant, q);
            QTest::mouseClick(d->btn_OK, Qt::LeftButton);
        }
        seen.openAfterRefusals = d->isVisible();
        typeInto(d->fse_Quant, quantity);
        QTest::mouseClick(d->btn_OK, Qt::LeftButton);
    });
    view.act_AddToJob->trigger();
    if (messages) seen.messages = messages->texts;
    return seen;
}

} // namespace

class tst_editors_batch : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<services::Session> session_;
    int made_ = 0;

    TOrmStock stored(TID id) {
        TOrmStock s;
        [&] { QVERIFY(session_->StockService->ReadStock(id, s)); }();
        return s;
    }
    // A stock item of this test run's own.
    TID make(TOrmStock s) {
        s.ModelNo = "BT-" + std::to_string(++made_);
        if (s.Descr.empty()) s.Descr = "batch test item " + std::to_string(made_);
        if (s.StockType == stSerialized && s.SerialNo.empty()) s.SerialNo = "SN-" + std::to_string(made_);
        s.Status = ssActive;
        return session_->StockService->CreateStock(s);
    }
    std::unique_ptr<TStockForm> view(bool serial = false) {
        std::unique_ptr<TStockForm> v;
        if (serial)
            v = std::make_unique<TSerStockForm>(nullptr, *session_);
        else
            v = std::make_unique<TGenStockForm>(nullptr, *session_);
        v->resize(1400, 900);
        v->show();
        v->Reload();
        return v;
    }
    // Runs a batch action on the view: `act` sees the dialog, then acts.
    template <class D> void batch(QAction* action, std::function<void(D*)> act) {
        whenModal<D>(act);
        action->trigger();
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        if (session_) session_->Disconnect();
    }

    // ---- against the reference server ----------------------------------------------

    // Three items' unit set to "Box" by typing it: stored for the three, by
    // the user, the fourth untouched, the view reloaded.
    void unitOfThreeItems() {
        TOrmStock s;
        s.StockUnit = "ea";
        const TID a = make(s), b = make(s), c = make(s), other = make(s);
        TRawUtf8DynArray units;
        QVERIFY(session_->StockService->FetchField("StockUnit", units));
        auto v = view();
        selectIDs(v->StockList(), {a, b, c});
        QVERIFY(v->act_Batch_Unit->isEnabled());
        BatchSeen seen;
        batch<TBatch_Stock_Combo>(v->act_Batch_Unit, [&](TBatch_Stock_Combo* d) {
            see(d, seen);
            typeInto(d->cb_Combo, "Box");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(seen.dialogClass, QString("vantorly::TBatch_Stock_Combo"));
        QCOMPARE(seen.caption, QString("Unit Batch Edit"));
        QCOMPARE(seen.label, QString("Unit"));
        QCOMPARE(seen.count, QString("3 items"));
        QCOMPARE(seen.ids, (TIDDynArray{a, b, c}));
        QCOMPARE(seen.list, withClearField(units));
        QCOMPARE(seen.value, QString("ea"));
        QVERIFY(seen.focused);
        for (TID id : {a, b, c}) {
            QCOMPARE(stored(id).StockUnit, std::string("Box"));
            QCOMPARE(stored(id).EditedBy, std::string(ServerProcess::AdminUser));
        }
        QCOMPARE(stored(other).StockUnit, std::string("ea"));
        QCOMPARE(v->StockList().Record(v->StockList().FindNode(b))->StockUnit, std::string("Box"));
    }

    // "[Clear Field]" empties the field; a category not in the list is
    // stored as typed.
    void clearedAndTypedCategory() {
        TOrmStock s;
        s.Category = "Batch Cat";
        const TID a = make(s), b = make(s);
        auto v = view();
        selectIDs(v->StockList(), {a, b});
        BatchSeen seen;
        batch<TBatch_Stock_Combo>(v->act_Batch_Category, [&](TBatch_Stock_Combo* d) {
            see(d, seen);
            d->cb_Combo->setCurrentIndex(0);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(seen.caption, QString("Category Batch Edit"));
        QCOMPARE(seen.value, QString("Batch Cat"));
        QCOMPARE(stored(a).Category, std::string());
        QCOMPARE(stored(b).Category, std::string());

        selectIDs(v->StockList(), {b, a});
        batch<TBatch_Stock_Combo>(v->act_Batch_Category, [&](TBatch_Stock_Combo* d) {
            see(d, seen);
            typeInto(d->cb_Combo, "Brand new category");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(seen.value, QString()); // nothing to start from
        QCOMPARE(stored(a).Category, std::string("Brand new category"));
        QCOMPARE(stored(b).Category, std::string("Brand new category"));
    }

    // Supplier and bin names come from their services, the other fields'
    // values from the stock; the starting value is found whatever its case.
    // Cancel stores nothing.
    void pickListsOfEachField() {
        TOrmStock s;
        s.Supplier = "cape components";
        s.Bin = "b-02";
        s.Manufact = "Kingston";
        const TID id = make(s);
        auto v = view();
        TRawUtf8DynArray suppliers, bins, manufacturers, models;
        QVERIFY(session_->SupplierService->FetchSupplierNames(suppliers));
        QVERIFY(session_->BinService->FetchBinNames(bins));
        QVERIFY(session_->StockService->FetchField("Manufact", manufacturers));
        QVERIFY(session_->StockService->FetchField("ModelNo", models));
        const std::string model = stored(id).ModelNo;
        struct C {
            QAction* action;
            QString caption, label;
            QStringList list;
            QString value;
        };
        for (const C& c : {C{v->act_Batch_Supplier, "Supplier Batch Edit", "Supplier",
                             withClearField(suppliers), "Cape Components"},
                           C{v->act_Batch_Bin, "Bin Batch Edit", "Bin", withClearField(bins), "B-02"},
                           C{v->act_Batch_Manufact, "Manufacturer Batch Edit", "Manufacturer",
                             withClearField(manufacturers), "Kingston"},
                           C{v->act_Batch_ModelNo, "Model Batch Edit", "Model", withClearField(models),
                             QString::fromStdString(model)}}) {
            selectIDs(v->StockList(), {id});
            BatchSeen seen;
            batch<TBatch_Stock_Combo>(c.action, [&](TBatch_Stock_Combo* d) {
                see(d, seen);
                typeInto(d->cb_Combo, "not stored");
                QTest::mouseClick(d->btn_Cancel, Qt::LeftButton);
            });
            QCOMPARE(seen.caption, c.caption);
            QCOMPARE(seen.label, c.label);
            QCOMPARE(seen.list, c.list);
            QCOMPARE(seen.value, c.value);
        }
        const TOrmStock after = stored(id);
        QCOMPARE(after.Supplier, std::string("cape components"));
        QCOMPARE(after.Bin, std::string("b-02"));
        QCOMPARE(after.Manufact, std::string("Kingston"));
        QCOMPARE(after.ModelNo, model);
    }

    // A selected row that the filter hides is changed too; the memo starts
    // with the first selected item's notes.
    void notesOfAFilteredSelection() {
        TOrmStock s;
        s.Notes = "Checked on arrival.\nKeep dry.";
        s.Descr = "Shown by the filter";
        const TID shown = make(s);
        s.Notes = "second notes";
        s.Descr = "Hidden by the filter";
        const TID hidden = make(s);
        auto v = view();
        selectIDs(v->StockList(), {shown, hidden});
        auto* filter = v->findChild<QLineEdit*>("edt_Filter");
        QVERIFY(filter);
        QTest::keyClicks(filter, "Shown by");
        QCOMPARE(v->StockList().Tree()->RowOfNode(v->StockList().FindNode(hidden)), -1);
        BatchSeen seen;
        batch<TBatch_Stock_Memo>(v->act_Batch_Notes, [&](TBatch_Stock_Memo* d) {
            see(d, seen);
            d->mmo_Memo->selectAll();
            QTest::keyClicks(d->mmo_Memo, "Checked");
            QTest::keyClick(d->mmo_Memo, Qt::Key_Return);
            QTest::keyClicks(d->mmo_Memo, "twice");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(seen.dialogClass, QString("vantorly::TBatch_Stock_Memo"));
        QCOMPARE(seen.caption, QString("Notes Batch Edit"));
        QCOMPARE(seen.label, QString("Notes"));
        QCOMPARE(seen.count, QString("2 items"));
        QCOMPARE(seen.value, QString("Checked on arrival.\nKeep dry."));
        QVERIFY(seen.focused);
        QVERIFY(!seen.memoScrollBars); // shown only when the text needs them
        QCOMPARE(stored(shown).Notes, std::string("Checked\ntwice"));
        QCOMPARE(stored(hidden).Notes, std::string("Checked\ntwice"));
    }

    // A click on the row the filter leaves replaces the selection, the row
    // it hides included: the popup offers Edit, and the batch edit counts
    // and changes the clicked item alone.
    void clickReplacesAFilteredSelection() {
        TOrmStock s;
        s.StockUnit = "ea";
        s.Descr = "Hidden after the filter";
        const TID hidden = make(s);
        s.Descr = "Clicked after the filter";
        const TID clicked = make(s);
        auto v = view();
        TRecordList<TOrmStock>& list = v->StockList();
        selectIDs(list, {hidden});
        QTest::keyClicks(v->findChild<QLineEdit*>("edt_Filter"), "Clicked after");
        QCOMPARE(list.Tree()->RowOfNode(list.FindNode(hidden)), -1);
        QCOMPARE(list.Tree()->SelectedCount(), 1); // the hidden row stays selected while filtering
        clickRow(list.Tree(), list.Tree()->RowOfNode(list.FindNode(clicked)));
        QCOMPARE(list.Tree()->SelectedCount(), 1);
        QCOMPARE(list.SelectedID(), clicked);
        v->vstStockGetPopupMenu(list.Tree()->viewport()->mapToGlobal(QPoint(5, 5)));
        QVERIFY(v->act_Stock_Edit->isEnabled() && v->act_Stock_Delete->isEnabled());
        v->pum_Stock->hide();
        BatchSeen seen;
        batch<TBatch_Stock_Combo>(v->act_Batch_Unit, [&](TBatch_Stock_Combo* d) {
            see(d, seen);
            typeInto(d->cb_Combo, "Box");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(seen.count, QString("1 item"));
        QCOMPARE(seen.ids, TIDDynArray{clicked});
        QCOMPARE(stored(clicked).StockUnit, std::string("Box"));
        QCOMPARE(stored(hidden).StockUnit, std::string("ea"));
    }

    // Booking 2 of an item at level 5: the dialog offers the active and
    // completed jobs in server order, refuses 5.01 and -1, takes 2 and the
    // view shows 3; the line returned on the jobs tab brings it back to 5;
    // then the whole level (5) can be booked.
    void bookingMovesTheLevel() {
        TOrmStock s;
        s.LevelCurr = 5;
        s.Manufact = "Acme";
        s.SalePrice = Currency::fromRaw(1234500);
        s.Notes = "for the job";
        const TID id = make(s);
        const TOrmStock item = stored(id);
        auto v = view();
        selectIDs(v->StockList(), {id});

        TOrmJobObjArray offered, all;
        QVERIFY(session_->JobService->ListJobsByStatus({jsActive, jsCompleted}, offered));
        QVERIFY(session_->JobService->ListJobsByStatus(TJobStatusSet::all(), all));
        QVERIFY(
            std::any_of(all.begin(), all.end(), [](const TOrmJob& j) { return j.JobStatus == jsInvoiced; }));
        QVERIFY(
            std::any_of(all.begin(), all.end(), [](const TOrmJob& j) { return j.JobStatus == jsFinalised; }));
        QVERIFY(offered.size() > 1);
        const TID job = offered[1].ID;

        MessageRecorder messages;
        const BookingSeen seen = book(*v, {"5.01", "-1"}, "2", job, &messages);
        QCOMPARE(seen.caption, QString("Add To Job"));
        QCOMPARE(seen.okCaption, QString("Add"));
        QCOMPARE(seen.jobs, listedIDs(offered)); // no invoiced or finalised job, server order
        QCOMPARE(seen.labelBefore, QString());
        QCOMPARE(seen.labelAfter, QString::number(job));
        QCOMPARE(seen.messages, (QStringList{"Stock level not enough", "Quantity cannot be negative"}));
        QVERIFY(seen.openAfterRefusals);
        QCOMPARE(v->StockList().Record(v->StockList().FindNode(id))->LevelCurr, 3.0);

        TOrmJobItemObjArray lines;
        QVERIFY(session_->JobItemService->ListJobItems({job}, lines));
        auto line =
            std::find_if(lines.begin(), lines.end(), [&](const TOrmJobItem& l) { return l.StockID == id; });
        QVERIFY(line != lines.end());
        QCOMPARE(line->Quantity, 2.0);
        QCOMPARE(line->ModelNo, item.ModelNo);
        QCOMPARE(line->Description, item.Descr);
        QCOMPARE(line->SalePrice.raw(), item.SalePrice.raw());
        QCOMPARE(line->Notes, item.Notes);
        QCOMPARE(line->Manufact, std::string("Acme")); // the server's
        QCOMPARE(line->CreatedBy, std::string(ServerProcess::AdminUser));
        QVERIFY(line->LineNo > 0);

        // Return Item on the jobs tab.
        TJobsForm jobs(nullptr, *session_);
        jobs.resize(1400, 900);
        jobs.show();
        jobs.Reload();
        selectIDs(jobs.JobList(), {job});
        selectIDs(jobs.ItemList(), {line->ID});
        jobs.act_Item_Return->trigger();
        v->Reload();
        QCOMPARE(v->StockList().Record(v->StockList().FindNode(id))->LevelCurr, 5.0);

        selectIDs(v->StockList(), {id});
        book(*v, {}, "5");
        QCOMPARE(v->StockList().Record(v->StockList().FindNode(id))->LevelCurr, 0.0);
    }

    // A serialised item (level 1) is booked with quantity 1, not 2; once
    // booked its level is 0, so a second booking is refused.
    void serialisedItemBookedOnce() {
        TOrmStock s;
        s.StockType = stSerialized;
        s.LevelCurr = s.LevelMin = s.LevelMax = 1;
        const TID id = make(s);
        auto v = view(true);
        selectIDs(v->StockList(), {id});
        MessageRecorder messages;
        const BookingSeen seen = book(*v, {"2"}, "1", 0, &messages);
        QCOMPARE(seen.messages, QStringList{"Stock level not enough"});
        QCOMPARE(v->StockList().Record(v->StockList().FindNode(id))->LevelCurr, 0.0);

        selectIDs(v->StockList(), {id});
        const int before = int(messages.texts.size());
        bool stayedOpen = false;
        whenModal<Tfrm_Stock_AddToJob>([&](Tfrm_Stock_AddToJob* d) {
            clickRow(d->vstJobs, 0);
            typeInto(d->fse_Quant, "1");
            QTest::mouseClick(d->btn_OK, Qt::LeftButton);
            stayedOpen = d->isVisible();
        });
        v->act_AddToJob->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(messages.texts.mid(before), QStringList{"Stock level not enough"});
        QCOMPARE(stored(id).LevelCurr, 0.0);
    }

    // ---- against fakes ------------------------------------------------------------------

    // The IDs in list order (sorted by level here, not the server's order),
    // with the selected row the filter hides.
    void selectionInListOrder() {
        BatchSession fake;
        fake.batch->values["ModelNo"] = {"M1", "M2", "M3"};
        fake.batch->stock = {stockItem(1, stGeneral, 5, 0), stockItem(2, stGeneral, 7, 0),
                             stockItem(3, stGeneral, 1, 0, ssActive, "hide me")};
        TGenStockForm v(nullptr, fake.session);
        v.resize(1400, 900);
        v.show();
        v.Reload();
        QHeaderView* h = v.vstStock->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(7) + 5, h->height() / 2)); // "Level"
        selectIDs(v.StockList(), {2, 3, 1});
        QTest::keyClicks(v.findChild<QLineEdit*>("edt_Filter"), "item");
        BatchSeen seen;
        whenModal<TBatch_Stock_Combo>([&](TBatch_Stock_Combo* d) { see(d, seen); });
        v.act_Batch_ModelNo->trigger();
        QCOMPARE(seen.ids, (TIDDynArray{3, 1, 2}));
        QCOMPARE(seen.value, QString("M3")); // the first selected in list order
        QCOMPARE(seen.count, QString("3 items"));
        QVERIFY(fake.batch->updates.empty());
    }

    // Without a selected row (an empty list: a list with rows keeps one
    // selected) the batch actions stand disabled and add to job says so
    // instead of opening; a reload with rows enables them again.
    void nothingSelected() {
        BatchSession fake;
        TGenStockForm v(nullptr, fake.session);
        v.show();
        v.Reload();
        QCOMPARE(v.vstStock->SelectedCount(), 0);
        for (const auto& f : TStockForm::BatchFields())
            QVERIFY2(!(v.*f.action)->isEnabled(), f.objectName);
        MessageRecorder messages;
        v.act_AddToJob->trigger();
        QCOMPARE(messages.texts, QStringList{"Invlid Stock ID"});
        QVERIFY(fake.jobs->calls.empty()); // no dialog

        fake.batch->stock = {stockItem(1, stGeneral, 5, 0)};
        v.Reload();
        QCOMPARE(v.vstStock->SelectedCount(), 1);
        for (const auto& f : TStockForm::BatchFields())
            QVERIFY2((v.*f.action)->isEnabled(), f.objectName);
    }

    // One UpdateField call with the IDs, the field, the value and the user;
    // a refusal keeps the dialog open with its message; a failed value list
    // leaves the list empty and a typed value still goes.
    void comboSendsAndRefuses() {
        BatchSession fake;
        fake.batch->values["StockUnit"] = {"Box", "ea"};
        MessageRecorder messages;
        fake.batch->updateFieldOk = false;
        bool openAfterRefusal = false;
        QString value;
        whenModal<TBatch_Stock_Combo>([&](TBatch_Stock_Combo* d) {
            value = d->cb_Combo->currentText();
            d->cb_Combo->setCurrentIndex(1);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            openAfterRefusal = d->isVisible();
            fake.batch->updateFieldOk = true;
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TBatch_Stock_Combo::Execute("StockUnit", {3, 1, 2}, "EA", "Unit", "Unit Batch Edit", nullptr,
                                             fake.session),
                 int(mrOk));
        QCOMPARE(value, QString("ea"));
        QVERIFY(openAfterRefusal);
        QCOMPARE(messages.texts, QStringList{"Error updating stock Combos"});
        QCOMPARE(fake.batch->updates.size(), std::size_t(2));
        for (const auto& u : fake.batch->updates) {
            QCOMPARE(u.ids, (TIDDynArray{3, 1, 2}));
            QCOMPARE(u.field, std::string("StockUnit"));
            QCOMPARE(u.value, std::string("Box"));
            QCOMPARE(u.user, std::string("tester"));
        }

        fake.batch->fetchOk = false;
        int entries = -1;
        whenModal<TBatch_Stock_Combo>([&](TBatch_Stock_Combo* d) {
            entries = d->cb_Combo->count();
            typeInto(d->cb_Combo, "[Clear Field]"); // no clear entry: the text itself
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(TBatch_Stock_Combo::Execute("Category", {7}, "", "Category", "Category Batch Edit", nullptr,
                                             fake.session),
                 int(mrOk));
        QCOMPARE(entries, 0);
        QCOMPARE(messages.texts.last(), QString("Error fetching values for `Category`"));
        QCOMPARE(fake.batch->updates.back().value, std::string("[Clear Field]"));

        // Cancel sends nothing.
        whenModal<TBatch_Stock_Combo>([](TBatch_Stock_Combo* d) { d->btn_Cancel->click(); });
        QCOMPARE(TBatch_Stock_Combo::Execute("Category", {7}, "", "Category", "Category Batch Edit", nullptr,
                                             fake.session),
                 int(mrCancel));
        QCOMPARE(fake.batch->updates.size(), std::size_t(3));
    }

    void memoRefused() {
        BatchSession fake;
        fake.batch->updateFieldOk = false;
        MessageRecorder messages;
        bool open = false;
        whenModal<TBatch_Stock_Memo>([&](TBatch_Stock_Memo* d) {
            d->mmo_Memo->clear();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            open = d->isVisible();
        });
        QCOMPARE(TBatch_Stock_Memo::Execute("Notes", {4}, "old", "Notes", "Notes Batch Edit", nullptr,
                                            fake.session),
                 int(mrCancel));
        QVERIFY(open);
        QCOMPARE(messages.texts, QStringList{"Error updating stock Memo"});
        QCOMPARE(fake.batch->updates.at(0).value, std::string()); // an emptied memo is sent empty
    }

    // The job line item as built from the stock item; quantity 0 passes;
    // a refused booking says so and keeps the dialog open; a failed job list
    // leaves nothing to choose.
    void bookingSendsAndRefuses() {
        BatchSession fake;
        fake.jobs->jobs = {job(20, jsFinalised), job(21, jsCompleted, "Screen"), job(22, jsInvoiced),
                           job(23, jsActive, "Power")};
        fake.jobs->jobs[1].FirstName = "Ann";
        fake.jobs->jobs[1].Surname = "Dlamini";
        TOrmStock stock = stockItem(9, stSerialized, 1, 0);
        stock.SerialNo = "SN-9";
        stock.Notes = "boxed";
        stock.Manufact = "Lenovo";
        MessageRecorder messages;
        fake.lines->createOk = false;
        struct {
            std::vector<TID> jobs;
            QString client;
            bool open = false;
            int columns = 0;
            bool grid = true;
        } seen;
        whenModal<Tfrm_Stock_AddToJob>([&](Tfrm_Stock_AddToJob* d) {
            seen.jobs = listedIDs(d->Jobs());
            seen.columns = d->vstJobs->ColumnCount();
            seen.grid = d->vstJobs->GridLines();
            seen.client = d->vstJobs->CellText(0, 1);
            clickRow(d->vstJobs, 0);
            QTest::mouseClick(d->btn_OK, Qt::LeftButton); // quantity 0
            seen.open = d->isVisible();
            fake.lines->createOk = true;
            QTest::mouseClick(d->btn_OK, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_Stock_AddToJob::Execute(stock, nullptr, fake.session), int(mrOk));
        QCOMPARE(fake.jobs->listedSets.at(0).bits(), (TJobStatusSet{jsActive, jsCompleted}.bits()));
        QCOMPARE(seen.jobs, (std::vector<TID>{21, 23}));
        QCOMPARE(seen.columns, 3);
        QCOMPARE(seen.client, QString("Ann Dlamini"));
        QVERIFY(!seen.grid);
        QVERIFY(seen.open);
        QCOMPARE(messages.texts, QStringList{"Error adding item to job"});
        QCOMPARE(fake.lines->created.size(), std::size_t(2));
        const TOrmJobItem& sent = fake.lines->created.back();
        QCOMPARE(sent.JobID, TID(21));
        QCOMPARE(sent.StockID, TID(9));
        QCOMPARE(sent.ModelNo, stock.ModelNo);
        QCOMPARE(sent.Description, stock.Descr);
        QCOMPARE(sent.Quantity, 0.0);
        QCOMPARE(sent.SalePrice.raw(), stock.SalePrice.raw());
        QCOMPARE(sent.SerialNo, std::string("SN-9"));
        QCOMPARE(sent.Notes, std::string("boxed"));
        QCOMPARE(sent.CreatedBy, std::string("tester"));
        QCOMPARE(sent.EditedBy, std::string("tester"));
        QCOMPARE(sent.LineNo, std::int64_t(0));
        QCOMPARE(sent.Manufact, std::string()); // the server's to fill

        fake.jobs->listOk = false;
        messages.texts.clear();
        int rows = -1;
        whenModal<Tfrm_Stock_AddToJob>([&](Tfrm_Stock_AddToJob* d) {
            rows = d->vstJobs->model()->rowCount();
            QTest::mouseClick(d->btn_OK, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_Stock_AddToJob::Execute(stock, nullptr, fake.session), int(mrCancel));
        QCOMPARE(rows, 0);
        QCOMPARE(messages.texts, (QStringList{"Error retrieving job list", "Please select a job first"}));
        QCOMPARE(fake.lines->created.size(), std::size_t(2));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_editors_batch)
#include "tst_editors_batch.moc"
