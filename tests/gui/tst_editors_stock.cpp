// The stock editors. Against the reference server: add, edit and delete of
// general and serialised items clicked through the dialogs, and stored
// values the dialogs must keep (a bin or supplier the lists do not offer, a
// unit of our own, a fractional level, a four-decimal price). Against fake
// services: the order of the pick-list calls, the refusals, and exactly what
// a dialog sends.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_stock_editor_fakes.h"

#include "Stock.Gen.AddEditDelete.h"
#include "Stock.Ser.AddEditDelete.h"
#include "Users.Login.h"
#include "uCurrencyEdit.h"
#include "uLevelSpinEdit.h"
#include "uModalResult.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vantorly;
using namespace vantorly::stockfakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::whenModal;

// Lets a TStockType be stored in a QVariant, which addColumn and QFETCH need for the type columns
// below. It has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(TStockType)

namespace {

// The entries in the order shown, so a comparison also checks the order and not only the contents.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList qstrings(const TRawUtf8DynArray& texts) {
    QStringList out;
    for (const std::string& t : texts)
        out << QString::fromStdString(t);
    return out;
}

// Selects what is there first, so the typed text replaces it. An empty text sends no keys and
// leaves the box as it was; it does not clear it. Line edits and spin boxes each have their own
// selectAll, hence the two casts.
void typeInto(QWidget* w, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) spin->selectAll();
    QTest::keyClicks(w, text);
}

// The better match for combo boxes, which are neither of the two kinds handled above. It works
// only on editable ones, since lineEdit() is null otherwise; bins and suppliers are picked by
// index instead.
void typeInto(QComboBox* box, const QString& text) { typeInto(box->lineEdit(), text); }

// The class-level entries of either dialog, by stock type.
int add(TStockType type, services::Session& s) {
    // Any type other than stGeneral goes to the dialog for serialised items. The same choice is
    // made in edit and remove, so a new stock type would need a change in all three.
    return type == stGeneral ? Tfrm_GenStock_AddEditDelete::Add(nullptr, s)
                             : Tfrm_SerStock_AddEditDelete::Add(nullptr, s);
}
// The record is passed by reference, so the tests can check afterwards that the dialog did not
// write into it.
int edit(TStockType type, TOrmStock& stock, services::Session& s) {
    return type == stGeneral ? Tfrm_GenStock_AddEditDelete::Edit(stock, nullptr, s)
                             : Tfrm_SerStock_AddEditDelete::Edit(stock, nullptr, s);
}
int remove(TStockType type, const TOrmStock& stock, services::Session& s) {
    return type == stGeneral ? Tfrm_GenStock_AddEditDelete::Delete(stock, nullptr, s)
                             : Tfrm_SerStock_AddEditDelete::Delete(stock, nullptr, s);
}

} // namespace

// The tests on the reference server share one session and clean up most of what they create, while
// those on fakes build their own StockFakeSession each time. Both dialogs derive from
// TStock_AddEditDelete, so the tests on fakes can drive either through the base class and choose
// the dialog by stock type.
class tst_editors_stock : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // Declared after server_, so it is destroyed first, while the server process object still
    // exists.
    std::unique_ptr<services::Session> session_;

    // The stored item, read back from the server.
    std::optional<TOrmStock> stored(TID id) {
        // Empty when the server cannot read the item, which is how the tests see that a deletion
        // has really taken place.
        TOrmStock s;
        if (!session_->StockService->ReadStock(id, s)) return std::nullopt;
        return s;
    }
    // Finds an item whose ID the test does not know, since Add returns only the dialog's result.
    // The first match wins, so the test models must be unique within their type; a failed listing
    // and no match both give an empty result.
    std::optional<TOrmStock> storedByModel(TStockType type, const std::string& model) {
        TOrmStockObjArray all;
        if (!session_->StockService->ListStock(TStockStatusSet::all(), type, all)) return std::nullopt;
        for (const TOrmStock& s : all)
            if (s.ModelNo == model) return s;
        return std::nullopt;
    }

private slots:
    // The session needs the port of a running server. When a check fails, Qt Test skips the tests
    // but still runs cleanupTestCase.
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        if (session_) session_->Disconnect(); // null when the set-up failed early
    }

    // ---- against the reference server ------------------------------------------

    // A new general item with levels 5, 2 and 10 and a unit of its own; edited
    // without changes; the delete question answered No, then Yes.
    void generalAddEditDelete() {
        // Answers No to questions. That matters only for the first deletion further down; during
        // adding and editing the recorder just has to stay empty.
        MessageRecorder messages(false);
        QString caption, ok, status;
        QStringList units, bins;
        // Registered before Add is called, since Add does not return until the dialog is closed.
        // The values seen are kept in locals and checked afterwards.
        whenModal<Tfrm_GenStock_AddEditDelete>([&](Tfrm_GenStock_AddEditDelete* d) {
            caption = d->windowTitle();
            ok = d->btn_Ok->text();
            status = d->cb_Status->currentText();
            units = items(d->cb_Unit);
            bins = items(d->cb_Bin);
            typeInto(d->cb_Category, "Test gear");
            typeInto(d->cb_Model, "T-GEN-1");
            typeInto(d->edt_Descr, "Test probe set");
            // Amounts are stored with four decimals as whole numbers: 1,234.56 becomes 12345600
            // and the 99.9901 below becomes 999901. The thousands comma is accepted in typing.
            typeInto(d->jce_SalePrice, "1,234.56");
            typeInto(d->jce_CostPrice, "99.9901");
            typeInto(d->se_LevelCurr, "5");
            typeInto(d->se_LevelMin, "2");
            typeInto(d->se_LevelMax, "10");
            // Not one of the eight units the list offers, so this checks that the box takes free
            // text.
            typeInto(d->cb_Unit, "Pack");
            // Bins and suppliers are chosen from their lists. findText gives -1 for a name that is
            // not there, which would leave nothing chosen, and the check of the stored bin would
            // then fail.
            d->cb_Bin->setCurrentIndex(d->cb_Bin->findText("B-02"));
            d->cb_Supplier->setCurrentIndex(d->cb_Supplier->findText("Acme Parts"));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_GenStock_AddEditDelete::Add(nullptr, *session_), int(mrOk));
        QCOMPARE(caption, QString("New Stock"));
        QCOMPARE(ok, QString("Add"));
        QCOMPARE(status, QString("Active"));
        QCOMPARE(units, (QStringList{"Each", "m", "Box", "Length", "kg", "Litre", "Bottle", "Can"}));
        // The bins in the dialog are compared with the server's own answer, so the test holds
        // whatever bins the demo data has.
        TRawUtf8DynArray binNames;
        QVERIFY(session_->BinService->FetchBinNames(binNames));
        QCOMPARE(bins, qstrings(binNames));
        QVERIFY(messages.texts.isEmpty());

        // Read back through the service, so the checks below see what the server stored and not
        // what the dialog displayed.
        std::optional<TOrmStock> s = storedByModel(stGeneral, "T-GEN-1");
        QVERIFY(s);
        QCOMPARE(s->LevelCurr, 5.0);
        QCOMPARE(s->LevelMin, 2.0);
        QCOMPARE(s->LevelMax, 10.0);
        QCOMPARE(s->SerialNo, std::string());
        QCOMPARE(s->StockType, stGeneral);
        QCOMPARE(s->Status, ssActive);
        QCOMPARE(s->StockUnit, std::string("Pack"));
        QCOMPARE(s->Bin, std::string("B-02"));
        QCOMPARE(s->Supplier, std::string("Acme Parts"));
        QCOMPARE(s->Category, std::string("Test gear"));
        QCOMPARE(s->SalePrice.raw(), qint64(12345600));
        QCOMPARE(s->CostPrice.raw(), qint64(999901));
        QCOMPARE(s->CreatedBy, std::string("admin"));
        QCOMPARE(s->EditedBy, std::string("admin"));

        // Edit, nothing changed: the caption names the ID, the unit of our
        // own is shown, and what is stored stays as it was.
        const TOrmStock before = *s;
        QString editCaption, shownUnit, shownCost, shownLevel;
        whenModal<Tfrm_GenStock_AddEditDelete>([&](Tfrm_GenStock_AddEditDelete* d) {
            editCaption = d->windowTitle();
            ok = d->btn_Ok->text();
            shownUnit = d->cb_Unit->currentText();
            // The box shows two decimals, 99.99, for a stored 99.9901. An update that read the
            // amount back from the text would store 999900.
            shownCost = d->jce_CostPrice->text();
            shownLevel = d->se_LevelMax->text();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_GenStock_AddEditDelete::Edit(*s, nullptr, *session_), int(mrOk));
        QCOMPARE(editCaption, QString("Edit Stock (%1)").arg(before.ID));
        QCOMPARE(ok, QString("Update"));
        QCOMPARE(shownUnit, QString("Pack"));
        QCOMPARE(shownCost, QString("99.99"));
        QCOMPARE(shownLevel, QString("10"));
        std::optional<TOrmStock> after = stored(before.ID);
        QVERIFY(after);
        QCOMPARE(after->CostPrice.raw(), qint64(999901)); // not the 99.99 shown
        QCOMPARE(after->StockUnit, std::string("Pack"));
        QCOMPARE(after->LevelCurr, 5.0);
        QCOMPARE(after->Bin, std::string("B-02"));
        QCOMPARE(after->CreatedBy, std::string("admin"));

        // Delete: No changes nothing, Yes removes the item.
        messages.texts.clear();
        // The recorder made at the top answers No, so the result is mrCancel and the item must
        // still be readable. The texts were cleared just before, so the question is the only one
        // in the list.
        QCOMPARE(Tfrm_GenStock_AddEditDelete::Delete(*s, nullptr, *session_), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{QString("Delete Stock - %1 T-GEN-1").arg(before.ID)});
        QCOMPARE(messages.captions, QStringList{"Delete Stock"});
        QVERIFY(stored(before.ID));
        {
            // A second recorder answers Yes for this block only. Its one entry of kind question
            // shows that no error message came after it.
            MessageRecorder yes(true);
            QCOMPARE(Tfrm_GenStock_AddEditDelete::Delete(*s, nullptr, *session_), int(mrOk));
            QCOMPARE(yes.kinds, QStringList{"question"});
        }
        QVERIFY(!stored(before.ID));
    }

    // A new serialised item has levels 1 and its serial number; editing a
    // serialised item leaves its levels and type as stored.
    void serialisedAddAndEdit() {
        MessageRecorder messages;
        // Starts as true, so the check also fails when the dialog never opened.
        bool hasLevelBoxes = true;
        whenModal<Tfrm_SerStock_AddEditDelete>([&](Tfrm_SerStock_AddEditDelete* d) {
            // Searched by type and not by name, so any level box at all would be found.
            hasLevelBoxes = d->findChild<TLevelSpinEdit*>() != nullptr;
            typeInto(d->cb_Model, "T-SER-1");
            typeInto(d->edt_SerialNo, "SN-0001");
            typeInto(d->jce_SalePrice, "15000");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_SerStock_AddEditDelete::Add(nullptr, *session_), int(mrOk));
        QVERIFY(!hasLevelBoxes);
        QVERIFY(messages.texts.isEmpty());
        std::optional<TOrmStock> s = storedByModel(stSerialized, "T-SER-1");
        QVERIFY(s);
        QCOMPARE(s->SerialNo, std::string("SN-0001"));
        // The dialog has no boxes for levels, so these values do not come from the user; a new
        // serialised item gets 1 for all three.
        QCOMPARE(s->LevelCurr, 1.0);
        QCOMPARE(s->LevelMin, 1.0);
        QCOMPARE(s->LevelMax, 1.0);
        QCOMPARE(s->StockType, stSerialized);
        // 15000 with four decimals is 150000000.
        QCOMPARE(s->SalePrice.raw(), qint64(150000000));
        QCOMPARE(s->CreatedBy, std::string("admin"));

        // A demo laptop: levels 1, 0, 1 as stored.
        std::optional<TOrmStock> laptop = storedByModel(stSerialized, "T14-G3");
        QVERIFY(laptop);
        QCOMPARE(laptop->LevelMin, 0.0);
        const TOrmStock before = *laptop;
        QString shownSerial;
        whenModal<Tfrm_SerStock_AddEditDelete>([&](Tfrm_SerStock_AddEditDelete* d) {
            shownSerial = d->edt_SerialNo->text();
            // Replaces the whole serial number, since typeInto selects the old text first.
            typeInto(d->edt_SerialNo, "PF3K-NEW");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_SerStock_AddEditDelete::Edit(*laptop, nullptr, *session_), int(mrOk));
        QCOMPARE(shownSerial, QString::fromStdString(before.SerialNo));
        std::optional<TOrmStock> after = stored(before.ID);
        QVERIFY(after);
        QCOMPARE(after->SerialNo, std::string("PF3K-NEW"));
        QCOMPARE(after->LevelCurr, before.LevelCurr);
        QCOMPARE(after->LevelMin, 0.0);
        QCOMPARE(after->LevelMax, before.LevelMax);
        QCOMPARE(after->StockType, stSerialized);
        QCOMPARE(after->CreatedBy, before.CreatedBy);
        QCOMPARE(after->EditedBy, std::string("admin"));
        // Removes the item added at the top. The demo laptop keeps its new serial number, so later
        // tests on this server must not count on the old one.
        QVERIFY(session_->StockService->DeleteStock(s->ID));
    }

    // What the lists do not offer is shown and kept: a bin that is no bin, an
    // inactive supplier, a unit of our own, a fractional level, an amount
    // with four decimals. Only the description is changed.
    void storedValuesKeptOnUpdate() {
        // Created through the service and not through the dialog, because the dialog's lists do
        // not offer this bin or supplier.
        TOrmStock seed;
        seed.ModelNo = "T-KEEP-1";
        seed.Category = "Cables";
        seed.Bin = "Z-99";
        seed.Supplier = "Old Supply Co";
        seed.StockUnit = "Pack";
        seed.LevelCurr = 2.7;
        seed.LevelMin = 0.25;
        seed.LevelMax = 12;
        // 12.3456 with four decimals. The box shows it rounded as 12.35, while the unrounded
        // amount has to survive the save.
        seed.SalePrice = Currency::fromRaw(123456);
        seed.StockType = stGeneral;
        seed.CreatedBy = seed.EditedBy = "admin";
        const TID id = session_->StockService->CreateStock(seed);
        QVERIFY(id > 0);
        // The dialog gets the record as the server returns it, with its ID, and not the seed,
        // which never received one.
        std::optional<TOrmStock> s = stored(id);
        QVERIFY(s);

        QStringList shown;
        whenModal<Tfrm_GenStock_AddEditDelete>([&](Tfrm_GenStock_AddEditDelete* d) {
            shown << d->cb_Bin->currentText() << d->cb_Supplier->currentText() << d->cb_Unit->currentText()
                  << d->se_LevelCurr->text() << d->se_LevelMin->text() << d->jce_SalePrice->text();
            typeInto(d->edt_Descr, "changed");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(Tfrm_GenStock_AddEditDelete::Edit(*s, nullptr, *session_), int(mrOk));
        // The addition "(not in list)" is for display only; the checks below expect the bare names
        // to be stored.
        QCOMPARE(shown, (QStringList{"Z-99 (not in list)", "Old Supply Co (not in list)", "Pack", "2.7",
                                     "0.25", "12.35"}));
        std::optional<TOrmStock> after = stored(id);
        QVERIFY(after);
        QCOMPARE(after->Descr, std::string("changed"));
        QCOMPARE(after->Bin, std::string("Z-99"));
        QCOMPARE(after->Supplier, std::string("Old Supply Co"));
        QCOMPARE(after->StockUnit, std::string("Pack"));
        // The fraction would be lost if the level passed through a whole number on its way from
        // the box to the server.
        QCOMPARE(after->LevelCurr, 2.7);
        QCOMPARE(after->LevelMin, 0.25);
        QCOMPARE(after->SalePrice.raw(), qint64(123456));
        QCOMPARE(s->Descr, std::string()); // the caller's record waits for the caller's reload
        QVERIFY(session_->StockService->DeleteStock(id));
    }

    // ---- dialog rules, against fakes ----------------------------------------------

    void pickListsAndLayout_data() {
        // The two dialogs differ in size, in the serial number box and in the three level boxes;
        // the lists and their order are the same for both.
        QTest::addColumn<TStockType>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("general") << stGeneral << QSize(646, 421);
        QTest::newRow("serialised") << stSerialized << QSize(646, 381);
    }
    void pickListsAndLayout() {
        QFETCH(TStockType, type);
        QFETCH(QSize, size);
        StockFakeSession fake;
        QList<QStringList> lists;
        QString status;
        QSize shownSize;
        bool serialBox = false;
        int levelBoxes = -1;
        // Waiting for the base class lets one callback serve both dialogs, whichever of them add()
        // opens.
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            for (QComboBox* box : {d->cb_Category, d->cb_Manufacturer, d->cb_Model, d->cb_Bin, d->cb_Supplier,
                                   d->cb_Status, d->cb_Unit})
                lists << items(box);
            status = d->cb_Status->currentText();
            shownSize = d->size();
            serialBox = d->findChild<QLineEdit*>("edt_SerialNo") != nullptr;
            levelBoxes = int(d->findChildren<TLevelSpinEdit*>().size());
            d->btn_Cancel->click();
        });
        QCOMPARE(add(type, fake.session), int(mrCancel));
        // The fake services write to one shared log, so this checks the order across the stock,
        // bin and supplier services and that nothing else was called.
        QCOMPARE(*fake.calls, (CallLog{"FetchCategories", "FetchManfacturers", "FetchModelNos",
                                       "FetchBinNames", "FetchSupplierNames"}));
        // The first five lists come from the fake services in the order of the calls. The statuses
        // and units are fixed in the program, as no call asks for them.
        QCOMPARE(lists, (QList<QStringList>{{"Cables", "Memory"},
                                            {"Acme"},
                                            {"HDMI-2M", "AB-1"},
                                            {"A-01", "B-02"},
                                            {"Acme Parts", "Cape Components"},
                                            {"Active", "Discontinued", "Obsolete"},
                                            {"Each", "m", "Box", "Length", "kg", "Litre", "Bottle", "Can"}}));
        QCOMPARE(status, QString("Active"));
        QCOMPARE(shownSize, size);
        QCOMPARE(serialBox, type == stSerialized);
        QCOMPARE(levelBoxes, type == stGeneral ? 3 : 0);
    }

    void pickListFailuresAreSilent() {
        StockFakeSession fake;
        // All three services refuse, so each of the five fetches fails. The dialog must still
        // open, with empty lists and without a message.
        fake.stock->fetchOk = fake.bins->fetchOk = fake.suppliers->fetchOk = false;
        MessageRecorder messages;
        QList<int> counts;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            for (QComboBox* box :
                 {d->cb_Category, d->cb_Manufacturer, d->cb_Model, d->cb_Bin, d->cb_Supplier})
                counts << box->count();
            d->btn_Cancel->click();
        });
        QCOMPARE(add(stGeneral, fake.session), int(mrCancel));
        QCOMPARE(counts, (QList<int>{0, 0, 0, 0, 0}));
        QVERIFY(messages.texts.isEmpty());
        // A failure in one list does not keep the others from being asked for.
        QCOMPARE(fake.calls->size(), std::size_t(5)); // each asked once, nothing after
    }

    // What a new item carries with nothing but a model typed (and a serial
    // number on the serialised dialog).
    void addSendsTheMapping_data() {
        // The level expected for all three fields: a general item starts with none in stock, while
        // a serialised item is a single piece.
        QTest::addColumn<TStockType>("type");
        QTest::addColumn<double>("levels");
        QTest::newRow("general") << stGeneral << 0.0;
        QTest::newRow("serialised") << stSerialized << 1.0;
    }
    void addSendsTheMapping() {
        QFETCH(TStockType, type);
        QFETCH(double, levels);
        StockFakeSession fake;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            typeInto(d->cb_Model, "M-1");
            // The general dialog has no serial number box, and the pointer in the base class is
            // null there.
            if (d->edt_SerialNo) typeInto(d->edt_SerialNo, "S-1");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(add(type, fake.session), int(mrOk));
        QCOMPARE(fake.stock->created.size(), std::size_t(1));
        const TOrmStock& s = fake.stock->created[0];
        QCOMPARE(s.ModelNo, std::string("M-1"));
        QCOMPARE(s.SerialNo, std::string(type == stSerialized ? "S-1" : ""));
        QCOMPARE(s.StockType, type);
        QCOMPARE(s.Status, ssActive);
        QCOMPARE(s.LevelCurr, levels);
        QCOMPARE(s.LevelMin, levels);
        QCOMPARE(s.LevelMax, levels);
        // Bin and supplier are empty although the fake lists have entries, so the dialog must not
        // choose the first one by itself.
        QCOMPARE(s.Bin, std::string());
        QCOMPARE(s.Supplier, std::string());
        QCOMPARE(s.SalePrice.raw(), qint64(0));
        QCOMPARE(s.CreatedBy, std::string("tester"));
        QCOMPARE(s.EditedBy, std::string("tester"));
    }

    // Only an empty model is refused; blanks are a model.
    void modelIsRequired_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << "" << false;
        // Two blanks pass because the check is for an empty text and nothing is trimmed before it.
        QTest::newRow("blanks") << "  " << true;
    }
    void modelIsRequired() {
        QFETCH(QString, model);
        QFETCH(bool, sent);
        StockFakeSession fake;
        MessageRecorder messages;
        bool stillOpen = false, focusInModel = false;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            // A filled description shows that other input does not make up for an empty model.
            typeInto(d->edt_Descr, "no model");
            // In the row "empty" this sends no keys; the box is simply left as a new dialog shows
            // it.
            typeInto(d->cb_Model, model);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            // The focus of an editable combo box may be reported on the box or on its inner line
            // edit, so either counts.
            focusInModel = d->focusWidget() == d->cb_Model || d->focusWidget() == d->cb_Model->lineEdit();
            // In the row "blanks" OK has already closed the dialog, so Cancel is pressed only when
            // it is still open.
            if (d->isVisible()) d->btn_Cancel->click();
        });
        QCOMPARE(add(stGeneral, fake.session), int(sent ? mrOk : mrCancel));
        QCOMPARE(fake.stock->created.size(), std::size_t(sent ? 1 : 0));
        if (!sent) {
            QCOMPARE(messages.texts, QStringList{"Must have a Model code"});
            QVERIFY(stillOpen);
            QVERIFY(focusInModel);
        }
    }

    // Text in a price box that is no amount stops OK with a message.
    void invalidAmountStopsOk() {
        StockFakeSession fake;
        MessageRecorder messages;
        bool stillOpen = false, focusInCost = false;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            typeInto(d->cb_Model, "M-1");
            // The box lets the letters in; the text is judged only when OK is clicked. The model
            // is filled in first, because otherwise the message about the model could come
            // instead.
            typeInto(d->jce_CostPrice, "12abc");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            focusInCost = d->focusWidget() == d->jce_CostPrice;
            d->btn_Cancel->click();
        });
        QCOMPARE(add(stGeneral, fake.session), int(mrCancel));
        // The message names the box by its label, so the user knows which of the two prices is
        // meant.
        QCOMPARE(messages.texts, QStringList{"Cost Price is not a valid amount"});
        QVERIFY(stillOpen);
        QVERIFY(focusInCost);
        QVERIFY(fake.stock->created.empty());
    }

    // A refusal keeps the dialog open with what was typed; after Cancel the
    // caller's record is as it was stored, although the server saw the
    // typed values.
    void serverRefusals_data() {
        QTest::addColumn<TStockType>("type");
        QTest::addColumn<bool>("update");
        QTest::addColumn<qint64>("createResult");
        QTest::addColumn<QString>("message");
        // Both 0 and a negative number count as a failed create, since neither is the ID of a
        // stored item. In the two update rows the column plays no part, because nothing is
        // created.
        QTest::newRow("create, 0") << stGeneral << false << qint64(0) << "Error adding record";
        QTest::newRow("create, negative") << stSerialized << false << qint64(-1) << "Error adding record";
        QTest::newRow("update, general") << stGeneral << true << qint64(0) << "Error updating record";
        QTest::newRow("update, serialised") << stSerialized << true << qint64(0) << "Error updating record";
    }
    void serverRefusals() {
        QFETCH(TStockType, type);
        QFETCH(bool, update);
        QFETCH(qint64, createResult);
        QFETCH(QString, message);
        StockFakeSession fake;
        fake.stock->createResult = createResult;
        fake.stock->updateOk = false;
        // The untouched original stays beside the copy that is handed to the dialog, so the two
        // can be compared at the end.
        const TOrmStock original = stockItem(7, "AB-1", type);
        TOrmStock stock = original;
        fake.stock->stored = {original}; // stored as shown: the refusal is not a change meanwhile
        MessageRecorder messages;
        bool stillOpen = false;
        QString keptInput;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            typeInto(d->cb_Model, "AB-2");
            typeInto(d->edt_Descr, "typed description");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            keptInput = d->edt_Descr->text();
            // The refusal leaves the dialog open, so it takes Cancel to end it, which gives
            // mrCancel in all four rows.
            d->btn_Cancel->click();
        });
        // The choice is made when the dialog opens; the callback above does the same typing
        // whether a new or a stored item is shown.
        QCOMPARE(update ? edit(type, stock, fake.session) : add(type, fake.session), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{message});
        QVERIFY(stillOpen);
        QCOMPARE(keptInput, QString("typed description"));
        if (update) {
            // Exactly one attempt: the refused update is not sent again, and Cancel sends nothing.
            QCOMPARE(fake.stock->updated.size(), std::size_t(1));
            QCOMPARE(fake.stock->updated[0].Descr, std::string("typed description"));
            QCOMPARE(fake.stock->updated[0].EditedBy, std::string("tester"));
            // An edit sets the editor but leaves the creator as stored; "creator" is the name
            // stockItem puts in the record.
            QCOMPARE(fake.stock->updated[0].CreatedBy, std::string("creator"));
            // The typed values went out on a copy. If they were written into the caller's record,
            // a cancelled edit would still show up in the caller's list.
            QCOMPARE(stock.Descr, original.Descr);
            QCOMPARE(stock.ModelNo, original.ModelNo);
            QCOMPARE(stock.EditedBy, original.EditedBy);
        }
    }

    // An accepted update reaches the server; the caller's record is left to
    // the caller's reload.
    void acceptedUpdateReachesTheServerNotTheCallersRecord() {
        StockFakeSession fake;
        TOrmStock stock = stockItem(7, "AB-1");
        // Copied before the call, since the dialog gets the other record by reference.
        const TOrmStock original = stock;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            typeInto(d->edt_Descr, "new description");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(edit(stGeneral, stock, fake.session), int(mrOk));
        QCOMPARE(fake.stock->updated.size(), std::size_t(1));
        QCOMPARE(fake.stock->updated.back().Descr, std::string("new description"));
        QCOMPARE(fake.stock->updated.back().EditedBy, std::string("tester"));
        QCOMPARE(fake.stock->updated.back().ID, TID(7));
        QCOMPARE(stock.Descr, original.Descr);
    }

    // The captions for the item with ID 42 and model AB-1, and the delete
    // answers of both dialogs.
    void editCaption_data() {
        // Both dialogs must use the same wording, so the expected caption does not depend on the
        // row.
        QTest::addColumn<TStockType>("type");
        QTest::newRow("general") << stGeneral;
        QTest::newRow("serialised") << stSerialized;
    }
    void editCaption() {
        QFETCH(TStockType, type);
        StockFakeSession fake;
        TOrmStock stock = stockItem(42, "AB-1", type);
        QString caption;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            caption = d->windowTitle();
            d->btn_Cancel->click();
        });
        QCOMPARE(edit(type, stock, fake.session), int(mrCancel));
        QCOMPARE(caption, QString("Edit Stock (42)"));
        // Closing with Cancel sends no update, also when the dialog was filled from a stored item.
        QVERIFY(fake.stock->updated.empty());
    }

    void deleteAnswers_data() {
        QTest::addColumn<TStockType>("type");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("serverOk");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("texts");
        // The question is the same for both kinds of stock and names the item by ID and model. In
        // the row "yes, refused" the error message follows it.
        const QString question = "Delete Stock - 42 AB-1";
        QTest::newRow("no") << stGeneral << false << true << int(mrCancel) << QStringList{question};
        QTest::newRow("yes") << stGeneral << true << true << int(mrOk) << QStringList{question};
        QTest::newRow("yes, refused")
            << stGeneral << true << false << int(mrCancel) << QStringList{question, "Error Deleting Stock"};
        QTest::newRow("serialised, no")
            << stSerialized << false << true << int(mrCancel) << QStringList{question};
        QTest::newRow("serialised, yes")
            << stSerialized << true << true << int(mrOk) << QStringList{question};
    }
    void deleteAnswers() {
        QFETCH(TStockType, type);
        QFETCH(bool, yes);
        QFETCH(bool, serverOk);
        QFETCH(int, result);
        QFETCH(QStringList, texts);
        StockFakeSession fake;
        fake.stock->deleteOk = serverOk;
        MessageRecorder messages(yes);
        // No dialog is opened for a deletion, so there is no whenModal here; the recorder gives
        // the answer taken from the row.
        QCOMPARE(remove(type, stockItem(42, "AB-1", type), fake.session), result);
        QCOMPARE(messages.texts, texts);
        // value(0) gives an empty text when nothing was recorded, so the check fails in the normal
        // way where an index into an empty list would stop the program.
        QCOMPARE(messages.captions.value(0), QString("Delete Stock"));
        // The ID appears also when the server refuses, since the fake notes the request before the
        // result matters. With No there is none.
        QCOMPARE(fake.stock->deleted, yes ? std::vector<std::int64_t>{42} : std::vector<std::int64_t>{});
        QVERIFY(fake.stock->calls->empty() == !yes); // no pick lists: no dialog is opened
    }

    // Levels as stored: shown with the decimals they have, saved exactly
    // unless the user changes them; no limits either way.
    void levels_data() {
        // Each row gives the level in the record, what the user does, the text first shown and the
        // value sent. The text is read before the action, so "shown" always belongs to the stored
        // level.
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("action"); // "", "up", "down", "clear" or "type:TEXT"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("saved");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("whole") << 5.0 << ""
                               << "5" << 5.0;
        QTest::newRow("fraction kept, not rounded to 3") << 2.7 << ""
                                                         << "2.7" << 2.7;
        // 0.1 + 0.2 is not exactly 0.3 as a double. The box shows as many digits as it takes to
        // read the same number back, which is 17 here.
        QTest::newRow("shortest exact text") << 0.1 + 0.2 << ""
                                             << "0.30000000000000004" << 0.1 + 0.2;
        QTest::newRow("negative") << -3.0 << ""
                                  << "-3" << -3.0;
        // Written out in full and not as 1e+20, and not cut to some upper limit.
        QTest::newRow("large") << 1e20 << ""
                               << "100000000000000000000" << 1e20;
        // There is no number to show, so the box is empty; saving without touching it must send
        // the stored value back and not 0.
        QTest::newRow("not a number") << nan << ""
                                      << "" << nan;
        QTest::newRow("infinite") << inf << ""
                                  << "" << inf;
        QTest::newRow("step up from a fraction") << 2.7 << "up"
                                                 << "2.7" << 3.7;
        // 0 minus 1 is sent as -1: the box has no lower limit.
        QTest::newRow("step down below zero") << 0.0 << "down"
                                              << "0" << -1.0;
        // The empty box counts as 0 for stepping, so one step up gives 1.
        QTest::newRow("step from not a number") << nan << "up"
                                                << "" << 1.0;
        QTest::newRow("typed into not a number") << nan << "type:4"
                                                 << "" << 4.0;
        QTest::newRow("typed fraction") << 5.0 << "type:1.5"
                                        << "5" << 1.5;
        // Clearing a box that showed a number is a change by the user, and an empty box is then
        // saved as 0.
        QTest::newRow("cleared") << 5.0 << "clear"
                                 << "5" << 0.0;
        // The box was empty already, so deleting changes nothing and the stored value is kept.
        // This is the counterpart to the row above, where the same key gives 0.
        QTest::newRow("cleared, not a number") << nan << "clear"
                                               << "" << nan;
    }
    void levels() {
        QFETCH(double, stored);
        QFETCH(QString, action);
        QFETCH(QString, shown);
        QFETCH(double, saved);
        StockFakeSession fake;
        TOrmStock stock = stockItem(7, "AB-1");
        stock.LevelCurr = stored;
        QString seen;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            TLevelSpinEdit* se = d->se_LevelCurr;
            seen = se->text();
            se->setFocus();
            // At most one of these four conditions applies in a row; with an empty action none
            // does, and OK is clicked on an untouched box.
            if (action == "up") QTest::keyClick(se, Qt::Key_Up);
            if (action == "down") QTest::keyClick(se, Qt::Key_Down);
            if (action == "clear") {
                se->selectAll();
                QTest::keyClick(se, Qt::Key_Delete);
            }
            // mid(5) drops the prefix, so "type:1.5" types 1.5 in place of the text shown.
            if (action.startsWith("type:")) typeInto(se, action.mid(5));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(edit(stGeneral, stock, fake.session), int(mrOk));
        QCOMPARE(seen, shown);
        QCOMPARE(fake.stock->updated.size(), std::size_t(1));
        const double sent = fake.stock->updated[0].LevelCurr;
        // A NaN is not equal even to itself, so it needs its own check. For the other values
        // QCOMPARE allows the tiny rounding differences of doubles, as in 2.7 + 1 against 3.7.
        if (std::isnan(saved))
            QVERIFY(std::isnan(sent));
        else
            QCOMPARE(sent, saved);
    }

    // A stored bin: the list's entry when it has one (letter case ignored),
    // else an extra entry that keeps the stored name; never silently cleared.
    void storedBin_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("pick"); // an entry the user picks, or none
        QTest::addColumn<QString>("shown");
        // The fake service offers two bins, so 2 means the list is as fetched and 3 means one
        // extra entry was added for the stored name.
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("saved");
        QTest::newRow("listed") << "B-02"
                                << ""
                                << "B-02" << 2 << "B-02";
        // The stored "b-02" is matched to the entry "B-02" and no extra entry is added. Saving
        // then writes the spelling of the list.
        QTest::newRow("letter case ignored") << "b-02"
                                             << ""
                                             << "B-02" << 2 << "B-02";
        QTest::newRow("not in the list") << "Z-99"
                                         << ""
                                         << "Z-99 (not in list)" << 3 << "Z-99";
        // The extra entry does not tie the user down: choosing A-01 replaces the stored Z-99.
        QTest::newRow("not in the list, another picked") << "Z-99"
                                                         << "A-01"
                                                         << "Z-99 (not in list)" << 3 << "A-01";
        // An item without a bin shows nothing chosen, gets no extra entry and stays without a bin.
        QTest::newRow("none") << ""
                              << ""
                              << "" << 2 << "";
    }
    void storedBin() {
        QFETCH(QString, stored);
        QFETCH(QString, pick);
        QFETCH(QString, shown);
        QFETCH(int, entries);
        QFETCH(QString, saved);
        StockFakeSession fake;
        TOrmStock stock = stockItem(7, "AB-1");
        stock.Bin = stored.toStdString();
        QString seen;
        int count = -1;
        whenModal<TStock_AddEditDelete>([&](TStock_AddEditDelete* d) {
            // Read before anything is picked, so text and count describe the dialog as it opened.
            seen = d->cb_Bin->currentText();
            count = d->cb_Bin->count();
            if (!pick.isEmpty()) d->cb_Bin->setCurrentIndex(d->cb_Bin->findText(pick));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(edit(stGeneral, stock, fake.session), int(mrOk));
        QCOMPARE(seen, shown);
        QCOMPARE(count, entries);
        // at(0) throws when no update was sent, where [0] on an empty vector would be undefined.
        QCOMPARE(QString::fromStdString(fake.stock->updated.at(0).Bin), saved);
    }
};

// As this source file defines a class with Q_OBJECT, the moc output for it is included below,
// after the class.
VANTORLY_GUI_TEST_MAIN(tst_editors_stock)
#include "tst_editors_stock.moc"
