// The bins and suppliers windows and their dialogs. The two are one design,
// so every case runs for both (the global data rows "bins" and "suppliers").
// Against the reference server: add, edit, rename with the stock following,
// delete with the usage count, the active-only switch and its red rows.
// Against fakes: failures, the arguments of the calls, the main window.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_maint_fakes.h"
#include "tst_views_fakes.h" // DoubleClick

#include "Bin.AddEditDelete.h"
#include "Bins.Main.h"
#include "Main.Form.h"
#include "Supplier.AddEditDelete.h"
#include "Suppliers.Main.h"
#include "Users.Login.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uVirtualList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <cmath>

using namespace vantorly;
using namespace vantorly::maintfakes;
using vantorly::fakes::DoubleClick;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

// ---- the two configurations -------------------------------------------------------

struct Bins {
    using Window = TBinsMain;
    using Editor = Tfrm_Bin_AddEditDelete;
    using R = TOrmBin;
    // The members of this struct and of Suppliers below match name for name, because the cases are
    // templates over either. A member that a case uses has to exist in both, even where one kind
    // has less to show.
    static inline const QString caption = "Bins";
    static inline const QString noun = "Bin";
    // The %1 takes the count of all loaded rows, also those the filter hides: three loaded bins
    // read "Bin Records = 3" while two are visible.
    static inline const QString statusText = "Bin Records = %1";
    static inline const QString listError = "Error retrieving Bins";
    // Third line of the delete question, expected only when the usage count is above zero.
    static inline const QString clearLine = "Deleting this bin will clear the respective stock bins";
    static inline const QSize dialogSize{349, 302};
    static inline const QStringList headers{"ID",         "Name",      "Location",  "Notes", "Created By",
                                            "Created On", "Edited By", "Edited On", "Active"};
    // Widths as designed, one for each header in the same order. layoutImpl scales them by the
    // list's font before it compares, so these stay free of any font.
    static inline const QList<int> widths{
        40, 250, 250, 250, 80, 120, 80, 120, TVirtualList::DefaultColumnWidth};
    static constexpr const char* listName = "vstBin";
    static constexpr const char* popupName = "pum_Bin";
    static constexpr const char* menuName = "mnu_Bins";
    // The name the layout is saved under, used to find the layout file after the window closed. It
    // is not the list's object name: "vstBins" here, "vstBin" for the list.
    static constexpr const char* layoutName = "vstBins";
    static constexpr const char* openAction = "act_OpenBins";
    static constexpr const char* nameBox = "edt_BinName";

    // The two windows name their list view differently, and this hides the difference. The
    // reference belongs to the window, so it must not outlive it.
    static TNameList<R>& view(Window& w) { return w.Bins(); }
    // Takes a non-const record so that cases can also set the name through it. Cases that hold a
    // const record copy it first.
    static std::string& name(R& r) { return r.Bin; }
    // `detail` is what the filter cases search: the location.
    static R make(TID id, std::string name, std::string detail = {}, bool active = true) {
        return bin(id, std::move(name), std::move(detail), active);
    }
    // The location follows the name, so "Target" in "Row 4" gives "Delete Bin - Target Row 4".
    // Both values go in with one arg call, so a percent sign in the name cannot take the place of
    // the second marker.
    static QString deleteLine(const R& r) {
        return QString("Delete Bin - %1 %2")
            .arg(QString::fromStdString(r.Bin), QString::fromStdString(r.Location));
    }
    static NamedStore<R>& store(FakeMaintServices& f) { return *f.bins; }
    // Usage counts by name, as the stock refers to a bin by its text and not by its ID. A case
    // sets an entry here to make the delete question count.
    static std::map<std::string, std::int64_t>& usage(FakeMaintServices& f) { return f.stock->binUsage; }
    static std::int64_t create(services::Session& s, const R& r) { return s.BinService->CreateBin(r); }
    static std::vector<R> list(services::Session& s, bool activeOnly) {
        std::vector<R> out;
        s.BinService->ListBins(activeOnly, out);
        return out;
    }
    static std::int64_t usageOnServer(services::Session& s, const std::string& name) {
        // Starts at -1 so that a count which was not filled in cannot pass for the 0 that
        // renameImpl expects of the old name.
        std::int64_t n = -1;
        s.StockService->CountBinUsage(name, n);
        return n;
    }
    // The field a rename has to rewrite in each stock item and a delete has to clear, since it
    // holds the bin's name and no ID.
    static std::string& stockName(TOrmStock& st) { return st.Bin; }
};

struct Suppliers {
    using Window = TSuppliersMain;
    using Editor = Tfrm_Supplier_AddEditDelete;
    using R = TOrmSupplier;
    static inline const QString caption = "Suppliers";
    static inline const QString noun = "Supplier";
    static inline const QString statusText = "Supplier Records = %1";
    static inline const QString listError = "Error retrieving Suppliers";
    // Third line of the delete question for a supplier in use. The text is compared exactly,
    // apostrophe included.
    static inline const QString clearLine =
        "Deleting this supplier will clear the respective stock supplier's";
    static inline const QSize dialogSize{356, 275};
    // One column fewer than for bins, as a supplier has no location.
    static inline const QStringList headers{"ID",         "Name",      "Notes",     "Created By",
                                            "Created On", "Edited By", "Edited On", "Active"};
    static inline const QList<int> widths{40, 250, 250, 80, 120, 80, 120, TVirtualList::DefaultColumnWidth};
    static constexpr const char* listName = "vstSupplier";
    static constexpr const char* popupName = "pum_Supplier";
    static constexpr const char* menuName = "mnu_Suppliers";
    static constexpr const char* layoutName = "vstSuppliers";
    static constexpr const char* openAction = "act_OpenSuppliers";
    static constexpr const char* nameBox = "edt_SupplierName";

    static TNameList<R>& view(Window& w) { return w.Suppliers(); }
    static std::string& name(R& r) { return r.Name; }
    // `detail` is what the filter cases search: the notes.
    static R make(TID id, std::string name, std::string detail = {}, bool active = true) {
        return supplier(id, std::move(name), std::move(detail), active);
    }
    // Only the name is shown, unlike the line for bins, which adds the location.
    static QString deleteLine(const R& r) {
        return QString("Delete Supplier - %1").arg(QString::fromStdString(r.Name));
    }
    static NamedStore<R>& store(FakeMaintServices& f) { return *f.suppliers; }
    static std::map<std::string, std::int64_t>& usage(FakeMaintServices& f) { return f.stock->supplierUsage; }
    static std::int64_t create(services::Session& s, const R& r) {
        return s.SupplierService->CreateSupplier(r);
    }
    static std::vector<R> list(services::Session& s, bool activeOnly) {
        std::vector<R> out;
        s.SupplierService->ListSuppliers(activeOnly, out);
        return out;
    }
    static std::int64_t usageOnServer(services::Session& s, const std::string& name) {
        std::int64_t n = -1;
        s.StockService->CountSupplierUsage(name, n);
        return n;
    }
    static std::string& stockName(TOrmStock& st) { return st.Supplier; }
};

// Runs fn<Bins> or fn<Suppliers> for the global data row.
#define FOR_EACH_KIND(fn, ...)                                                                               \
    do {                                                                                                     \
        QFETCH_GLOBAL(QString, kind);                                                                        \
        if (kind == "bins")                                                                                  \
            fn<Bins>(__VA_ARGS__);                                                                           \
        else                                                                                                 \
            fn<Suppliers>(__VA_ARGS__);                                                                      \
    } while (0)

// ---- helpers ---------------------------------------------------------------------------

template <class R> const R* recordOf(TNameList<R>& v, TID id) {
    // Null when the list does not hold the record, which the cases use to prove that a row is
    // gone. The pointer leads into the view's own records, so a case that needs the values after a
    // reload copies them first, as clickThroughImpl does before its delete.
    const int node = v.Records().FindNode(id);
    return node < 0 ? nullptr : v.Records().Record(node);
}

template <class C> TID idNamed(TNameList<typename C::R>& v, const std::string& name) {
    // Searches all nodes, hidden ones too, and gives the first match. The 0 for "not found" cannot
    // be mistaken for a stored record, whose ID the cases require to be above zero.
    for (int i = 0; i < v.List()->NodeCount(); ++i) {
        typename C::R r = *v.Records().Record(i);
        if (C::name(r) == name) return r.ID;
    }
    return 0;
}

// Centre of the row showing this record, scrolled into view.
QPoint rowCentre(TVirtualList* list, int node) {
    // A node is the record's place in the list's data, a row its place among the visible lines,
    // and the two differ once a filter hides something. RowOfNode translates.
    const QModelIndex index = list->model()->index(list->RowOfNode(node), 0);
    // Scrolling comes before visualRect, because the rectangle is in viewport coordinates and a
    // row outside the viewport would give a point no click can reach.
    list->scrollTo(index);
    return list->visualRect(index).center();
}

template <class R> QPoint rowCentreOf(TNameList<R>& v, TID id) {
    // The record must be in the list: FindNode gives a negative node otherwise, and there is no
    // row to point at.
    return rowCentre(v.List(), v.Records().FindNode(id));
}

// The background painted in a row's ID cell, right of its text.
QColor rowBackground(TVirtualList* list, int node) {
    // Lets pending layout and paint work finish, so the grabbed picture shows the list after the
    // last change.
    QApplication::processEvents();
    const QModelIndex index = list->model()->index(list->RowOfNode(node), 0);
    list->scrollTo(index);
    const QImage img = list->viewport()->grab().toImage();
    const QRect r = list->visualRect(index);
    // Four pixels in from the right edge of the first column, at half height: the ID text does not
    // reach there, so the pixel is pure background.
    return img.pixelColor(r.right() - 4, r.center().y());
}

// Rows left after the filter. NodeCount counts the hidden ones as well, so the filter cases
// compare this number and the status text apart.
int visibleRows(TVirtualList* list) { return list->model()->rowCount(); }

// Shows a window for the length of a case and hides it on every way out, a failed check included.
// It keeps a reference, so the window must be declared before it; the reverse order of destruction
// then hides the window while it still exists.
template <class W> struct Shown {
    W& w;
    bool exposed = false;
    explicit Shown(W& window) : w(window) {
        w.resize(1200, 700);
        w.show();
        // Only stored, since a QVERIFY in here would return from the constructor and let the case
        // run on. The case checks `exposed` itself.
        exposed = QTest::qWaitForWindowExposed(&w);
    }
    ~Shown() { w.hide(); }
};

// A tab view that counts its reloads, for the main window.
class CountingView : public TViewForm {
public:
    using TViewForm::TViewForm;
    // Raised by each Reload. mainWindowImpl compares it with the count it took before opening, so
    // reloads during start-up do not matter.
    int reloads = 0;
    void Reload() override { ++reloads; }
    void SaveLayouts() override {}
};

} // namespace

// Each case is a template over Bins or Suppliers, and a short slot at the end runs it for the
// current kind. The server and its session are started once and shared, so what one case stores is
// there for the next. The server cases therefore use names of their own ("-click-1", "-A1", "-C1",
// "-retired") and take their counts at the start instead of relying on fixed numbers.
class tst_maint_bins : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerProcess> server_;
    // Declared after the server and so destroyed before it: the session does not outlive the
    // process it talks to.
    std::unique_ptr<services::Session> session_;
    std::unique_ptr<TConfig> config_;

    // ---- against the reference server ------------------------------------------

    template <class C> void clickThroughImpl() {
        using R = typename C::R;
        // Takes one record through its whole life: added with the tool bar, edited with a double
        // click, kept on No and deleted on Yes. Each step builds on the state the one before left,
        // the selected row included.
        services::Session& s = *session_;
        // Asked of the server directly and before the window exists, so the window's rows are
        // checked against a count it did not supply itself.
        const std::vector<R> active = C::list(s, true);
        QVERIFY(!active.empty()); // demo data

        typename C::Window w(nullptr, s);
        Shown shown(w);
        QVERIFY(shown.exposed);
        auto& v = C::view(w);
        QVERIFY(v.act_ShowActiveOnly->isChecked());
        QCOMPARE(v.List()->NodeCount(), int(active.size()));
        QCOMPARE(v.StatusText(), C::statusText.arg(active.size()));
        QCOMPARE(v.Records().SelectedID(), active.front().ID); // the first row, nothing remembered yet

        // Add with the tool bar's button.
        const std::string newName = (C::noun + "-click-1").toStdString();
        QString caption, okCaption;
        bool startsActive = false, startsEmpty = false;
        // Armed before the click, because the click opens a modal dialog and does not return until
        // it is closed. The function runs while the dialog is up. It only collects values, which
        // are compared afterwards: a failed check in here would leave just the lambda, with the
        // dialog still open.
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            caption = d->windowTitle();
            okCaption = d->btn_Ok->text();
            startsActive = d->cbx_IsActive->isChecked();
            // A supplier's dialog has no location box and the pointer is null there, so each use
            // asks first.
            startsEmpty = d->edt_Name->text().isEmpty() && d->mmo_Notes->toPlainText().isEmpty() &&
                          (!d->edt_Location || d->edt_Location->text().isEmpty());
            QTest::keyClicks(d->edt_Name, QString::fromStdString(newName));
            if (d->edt_Location) QTest::keyClicks(d->edt_Location, "Back wall");
            d->mmo_Notes->setPlainText("line one\nline two");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // Returns after the dialog has closed and the window has reloaded, so the counts can be
        // compared on the next lines.
        QTest::mouseClick(w.ToolBar1->widgetForAction(v.act_Add), Qt::LeftButton);
        QCOMPARE(caption, "New " + C::noun);
        QCOMPARE(okCaption, QString("Add"));
        QVERIFY(startsActive);
        QVERIFY(startsEmpty);
        QCOMPARE(v.List()->NodeCount(), int(active.size()) + 1);
        QCOMPARE(v.StatusText(), C::statusText.arg(active.size() + 1));
        const TID id = idNamed<C>(v, newName);
        QVERIFY(id > 0);
        {
            // The reference leads into the list's records, so it lives in a block of its own that
            // ends before the edit reloads them.
            const R& r = *recordOf(v, id);
            QCOMPARE(r.CreatedBy, std::string("admin"));
            QCOMPARE(r.EditedBy, std::string("admin"));
            QVERIFY(r.IsActive);
            QCOMPARE(r.Notes, std::string("line one\nline two"));
        }
        // The row selected before the add is selected again.
        QCOMPARE(v.Records().SelectedID(), active.front().ID);

        // Edit with a double click on the new row.
        QString editCaption, updateCaption, shownName, shownNotes;
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            editCaption = d->windowTitle();
            updateCaption = d->btn_Ok->text();
            shownName = d->edt_Name->text();
            shownNotes = d->mmo_Notes->toPlainText();
            // The other fields stay as loaded, so the update also shows that the creator's name
            // survives an edit.
            d->mmo_Notes->setPlainText("changed");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        DoubleClick(v.List()->viewport(), rowCentreOf(v, id));
        // With ID 12 the caption is "Edit Bin (12)".
        QCOMPARE(editCaption, QString("Edit %1 (%2)").arg(C::noun).arg(id));
        QCOMPARE(updateCaption, QString("Update"));
        QCOMPARE(shownName, QString::fromStdString(newName));
        QCOMPARE(shownNotes, QString("line one\nline two"));
        QCOMPARE(recordOf(v, id)->Notes, std::string("changed"));
        QCOMPARE(recordOf(v, id)->CreatedBy, std::string("admin"));
        QCOMPARE(v.Records().SelectedID(), id); // the edited record selected again

        // Delete: No changes nothing; the record is used by no stock item.
        const R listed = *recordOf(v, id);
        // The list must be left as it was after a No, so the count is taken just before the
        // question.
        const int rowsBefore = v.List()->NodeCount();
        {
            // The recorder stands in for the message boxes as long as it lives and answers the
            // question with No. The block ends it before the next one, which answers Yes, is made.
            MessageRecorder no(false);
            v.act_Delete->trigger();
            // With no stock item using the record there is no usage line, so the question has two
            // lines only.
            QCOMPARE(no.texts, QStringList{C::deleteLine(listed) + "\r\nDo you want to continue?"});
            QCOMPARE(no.captions, QStringList{"Delete " + C::noun});
        }
        QVERIFY(recordOf(v, id));
        QCOMPARE(v.List()->NodeCount(), rowsBefore);
        QCOMPARE(v.Records().SelectedID(), id);
        bool stored = false;
        // Asks the server too, inactive records included. The window's list alone would not show
        // whether the record was deleted behind it.
        for (R& r : C::list(s, false))
            stored = stored || r.ID == id;
        QVERIFY(stored);
        // Yes deletes it; no row is selected afterwards.
        {
            MessageRecorder yes(true);
            v.act_Delete->trigger();
            QCOMPARE(yes.kinds, QStringList{"question"});
        }
        QCOMPARE(recordOf(v, id), nullptr);
        QCOMPARE(v.List()->SelectedCount(), 0);
        QCOMPARE(v.StatusText(), C::statusText.arg(active.size()));
    }

    template <class C> void renameImpl() {
        using R = typename C::R;
        // The stock holds the name as text, so a rename has to reach three stock items along with
        // the record. The case then deletes the renamed record and expects the name gone from the
        // same items.
        services::Session& s = *session_;
        const std::string a1 = (C::noun + "-A1").toStdString(), a2 = (C::noun + "-A2").toStdString();
        // ID 0 goes in with a new record, and the server's answer is the ID it was given.
        R rec = C::make(0, a1, "rename case");
        rec.CreatedBy = rec.EditedBy = "admin";
        const TID id = C::create(s, rec);
        QVERIFY(id > 0);
        std::vector<TID> stock;
        // Three items, so that the question can be checked for the exact count and the rewrite for
        // more than the first match.
        for (int i = 0; i < 3; ++i) {
            TOrmStock st;
            st.Descr = "uses " + a1;
            st.StockType = stGeneral;
            st.CreatedBy = st.EditedBy = "admin";
            C::stockName(st) = a1;
            stock.push_back(s.StockService->CreateStock(st));
            QVERIFY(stock.back() > 0);
        }

        // Built after the record and the stock are stored, so its first load already lists the
        // record.
        typename C::Window w(nullptr, s);
        Shown shown(w);
        QVERIFY(shown.exposed);
        auto& v = C::view(w);
        // A real click makes the record the current one; act_Delete and act_Edit below work on the
        // selected row.
        QTest::mouseClick(v.List()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentreOf(v, id));
        QCOMPARE(v.Records().SelectedID(), id);

        // Used three times: four lines; No keeps it.
        {
            MessageRecorder no(false);
            v.act_Delete->trigger();
            const R& listed = *recordOf(v, id);
            // For bins the lines are "Delete Bin - Bin-A1 rename case", "Bin used 3 times", the
            // warning and the question, joined with a carriage return and a line feed.
            const QStringList lines{C::deleteLine(listed), C::noun + " used 3 times", C::clearLine,
                                    "Do you want to continue?"};
            QCOMPARE(no.texts, QStringList{lines.join("\r\n")});
        }

        // Rename A1 to A2: the server finds the stock by the old name and rewrites it.
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            // Selecting everything first makes the typed keys replace the old name instead of
            // adding to it.
            d->edt_Name->selectAll();
            QTest::keyClicks(d->edt_Name, QString::fromStdString(a2));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        {
            // The recorder catches any error or question of the rename. The list must stay empty:
            // renaming a record in use goes through without asking.
            MessageRecorder messages;
            v.act_Edit->trigger();
            QCOMPARE(messages.texts, QStringList());
        }
        {
            R listed = *recordOf(v, id);
            QCOMPARE(C::name(listed), a2);
        }
        // Read back from the server item by item, so that an item left with the old name shows up.
        for (TID sid : stock) {
            TOrmStock st;
            QVERIFY(s.StockService->ReadStock(sid, st));
            QCOMPARE(C::stockName(st), a2);
        }
        // The two counts together show that the usage moved as a whole: three under the new name,
        // none left under the old one.
        QCOMPARE(C::usageOnServer(s, a1), std::int64_t(0));
        QCOMPARE(C::usageOnServer(s, a2), std::int64_t(3));

        // Deleting clears the name in the stock (the server's part).
        {
            MessageRecorder yes(true);
            v.act_Delete->trigger();
            QCOMPARE(yes.texts.size(), 1);
            // The count is looked up by the current name. Had the window still asked for A1, the
            // line would be absent, as A1 has no users left.
            QVERIFY(yes.texts[0].contains(C::noun + " used 3 times"));
        }
        QCOMPARE(recordOf(v, id), nullptr);
        // The stock items themselves stay. They can still be read, with an empty name.
        for (TID sid : stock) {
            TOrmStock st;
            QVERIFY(s.StockService->ReadStock(sid, st));
            QCOMPARE(C::stockName(st), std::string());
        }
    }

    // One user renames A1 to A2 while another has A1 open and saves notes:
    // the second meets the change, and Overwrite renames it back from the
    // name the server now holds (the rename's old name is A2, not the A1 the
    // dialog was opened with, which the server would refuse), stock included.
    template <class C> void overwriteAfterARenameImpl() {
        using R = typename C::R;
        services::Session& admin = *session_;
        // A second signed-in user, needed because the notice names who made the change and the
        // stored record who edited it last.
        std::unique_ptr<services::Session> pieter = SignedInSession(server_->port(), "pieter");
        QVERIFY(pieter);
        const std::string a1 = (C::noun + "-C1").toStdString(), a2 = (C::noun + "-C2").toStdString();
        const TID id = C::create(admin, C::make(0, a1));
        QVERIFY(id > 0);
        TOrmStock st;
        st.StockType = stGeneral;
        C::stockName(st) = a1;
        const TID stock = admin.StockService->CreateStock(st);
        QVERIFY(stock > 0);
        // Reads the record afresh from the server on each call. A record that is gone comes back
        // with empty fields, so the comparisons fail instead of crashing.
        auto stored = [&] {
            for (const R& r : C::list(admin, false))
                if (r.ID == id) return r;
            return R{};
        };
        // The record as both users opened it. It is kept unchanged and handed to both dialogs,
        // which makes the second one out of date by the time it saves.
        const R opened = stored();

        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->edt_Name->setText(QString::fromStdString(a2));
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        // From here on the server holds C2, while `opened` still says C1.
        QCOMPARE(C::Editor::Edit(opened, nullptr, admin), int(mrOk));
        R renamed = stored();
        QCOMPARE(C::name(renamed), a2);

        QString text;
        MessageRecorder messages;
        // Two waits are nested: the outer one runs when the dialog is up, and the inner one must
        // be armed before Ok is clicked, because the notice opens inside that click and blocks it.
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->mmo_Notes->setPlainText("counted again");
            whenModal<QMessageBox>([&](QMessageBox* box) {
                text = box->text();
                if (auto* b = box->findChild<QPushButton*>("btn_Overwrite")) b->click();
            });
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        QCOMPARE(C::Editor::Edit(opened, nullptr, *pieter), int(mrOk));
        // Name and time come from the record the first user stored, so for bins the text starts
        // "This bin was changed by admin at".
        QCOMPARE(text, QString("This %1 was changed by admin at %2 after you opened it.")
                           .arg(C::noun.toLower(), QString::fromStdString(renamed.EditedOnText())));
        // The notice is a message box of its own and not one of the recorded messages. Anything in
        // the recorder would be an error from the save.
        QCOMPARE(messages.texts, QStringList());
        R after = stored();
        // The second user typed notes only. The name box still held C1 from the opening, and
        // Overwrite sends that too, so the record goes from C2 back to C1.
        QCOMPARE(C::name(after), a1);
        QCOMPARE(after.Notes, std::string("counted again"));
        QCOMPARE(after.EditedBy, std::string("pieter"));
        TOrmStock item;
        // The item followed the name to C2 and must have come back with it.
        QVERIFY(admin.StockService->ReadStock(stock, item));
        QCOMPARE(C::stockName(item), a1);
        // Ends the second user's session only; the shared one is used by later cases.
        pieter->Disconnect();
    }

    template <class C> void showActiveOnlyImpl() {
        using R = typename C::R;
        services::Session& s = *session_;
        // The last argument stores the record as inactive from the start.
        R rec = C::make(0, (C::noun + "-retired").toStdString(), "inactive case", false);
        rec.CreatedBy = rec.EditedBy = "admin";
        const TID inactiveID = C::create(s, rec);
        QVERIFY(inactiveID > 0);
        // Both counts are taken after the create, so the inactive record is already in the second.
        // Records left by other cases are in them as well and do no harm.
        const int activeCount = int(C::list(s, true).size());
        const int allCount = int(C::list(s, false).size());
        QVERIFY(allCount > activeCount);

        typename C::Window w(nullptr, s);
        Shown shown(w);
        QVERIFY(shown.exposed);
        auto& v = C::view(w);
        QVERIFY(v.act_ShowActiveOnly->isChecked());
        QCOMPARE(v.List()->NodeCount(), activeCount);
        QCOMPARE(recordOf(v, inactiveID), nullptr);

        // Unchecked: every record, the inactive ones red, the others green.
        v.act_ShowActiveOnly->trigger();
        QVERIFY(!v.act_ShowActiveOnly->isChecked());
        QVERIFY(!v.ActiveOnly());
        QCOMPARE(v.List()->NodeCount(), allCount);
        QCOMPARE(v.StatusText(), C::statusText.arg(allCount));
        const int inactiveNode = v.Records().FindNode(inactiveID);
        QVERIFY(inactiveNode >= 0);
        // The colours compared are those of rows that are not selected, so the record must not be
        // the current one. The search below skips the selected row for the same reason.
        QVERIFY(v.Records().SelectedID() != inactiveID);
        QCOMPARE(rowBackground(v.List(), inactiveNode), QColor(0xFF, 0x97, 0x97));
        // Finds the first active record that is not selected; -1 means there is none, and the
        // check after the loop then stops the case.
        int activeNode = -1;
        for (int i = 0; i < v.List()->NodeCount() && activeNode < 0; ++i)
            if (v.Records().Record(i)->IsActive && v.Records().Record(i)->ID != v.Records().SelectedID())
                activeNode = i;
        QVERIFY(activeNode >= 0);
        QCOMPARE(rowBackground(v.List(), activeNode), QColor(0xD9, 0xFC, 0x8F));

        // Checked again: active records only.
        v.act_ShowActiveOnly->trigger();
        QVERIFY(v.act_ShowActiveOnly->isChecked());
        QCOMPARE(v.List()->NodeCount(), activeCount);
        QCOMPARE(recordOf(v, inactiveID), nullptr);
    }

    // ---- against fakes ---------------------------------------------------------------

    template <class C> void layoutImpl() {
        // Needs no server and does not show the window: menus, buttons and columns are set up in
        // the constructor.
        FakeMaintSession fake;
        typename C::Window w(nullptr, fake.session);
        auto& v = C::view(w);
        QCOMPARE(w.windowTitle(), C::caption);
        // The window is a dialog with a system menu but without the buttons to maximise or
        // minimise.
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowSystemMenuHint);

        QStringList menus;
        QList<QStringList> items;
        for (QAction* m : w.MainMenu1->actions()) {
            // Caption and object name are compared together, so "&File/mnu_File" checks both at
            // once.
            menus << m->text() + "/" + m->menu()->objectName();
            QStringList names;
            for (QAction* a : m->menu()->actions())
                names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            items << names;
        }
        QCOMPARE(menus, (QStringList{"&File/mnu_File", "&" + C::caption + "/" + C::menuName}));
        QCOMPARE(items.value(0), QStringList{"act_Close"});
        QCOMPARE(items.value(1),
                 (QStringList{"act_Add", "act_Edit", "act_Delete", "-", "act_ShowActiveOnly"}));
        QVERIFY(v.act_ShowActiveOnly->isCheckable());

        struct Expected {
            QAction* action;
            const char* caption;
            int image;
        };
        // Icons cannot be compared as such, so both are drawn at 32 pixels and their images
        // compared.
        for (const Expected& e :
             {Expected{v.act_Add, "&Add", ImageIndex::Add}, Expected{v.act_Edit, "&Edit", ImageIndex::Edit},
              Expected{v.act_Delete, "&Delete", ImageIndex::Delete},
              Expected{v.act_Close, "E&xit", ImageIndex::Cancel}}) {
            QCOMPARE(e.action->text(), QString(e.caption));
            QCOMPARE(e.action->icon().pixmap(32).toImage(),
                     Resources().il_MultiSize.icon(e.image).pixmap(32).toImage());
        }
        QStringList tools;
        for (QAction* a : w.ToolBar1->actions()) {
            tools << a->objectName();
            QCOMPARE(w.ToolBar1->widgetForAction(a)->size(), QSize(40, 40));
        }
        QCOMPARE(tools, (QStringList{"act_Add", "act_Edit", "act_Delete"}));
        QCOMPARE(w.ToolBar1->iconSize(), QSize(32, 32));

        auto* popup = w.template findChild<QMenu*>(C::popupName);
        QVERIFY(popup);
        // The record entries, then the view base's Copy and Export for every list.
        QCOMPARE(popup->actions().mid(0, 3), (QList<QAction*>{v.act_Add, v.act_Edit, v.act_Delete}));
        // Three record entries, one more at index 3, then Copy and Export at 4 and 5.
        QCOMPARE(popup->actions().size(), 6);
        QCOMPARE(popup->actions()[4]->objectName(), QString("act_ListCopy"));
        QCOMPARE(popup->actions()[5]->objectName(), QString("act_ListExport"));

        TVirtualList* list = v.List();
        QCOMPARE(list->objectName(), QString(C::listName));
        QStringList headers;
        QList<int> widths, designed;
        for (int i = 0; i < list->ColumnCount(); ++i) {
            headers << list->ColumnText(i);
            widths << list->ColumnWidth(i);
            // Designed widths grow with the font, as the list control does.
            designed << int(std::ceil(C::widths.value(i) * TVirtualList::DesignedWidthScale(list->font())));
        }
        QCOMPARE(headers, C::headers);
        QCOMPARE(widths, designed);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(v.pnl_Filter->edt_Filter->width(), 225);
        // One status text, no panels.
        QStatusBar* bar = v.StatusBar1;
        QCOMPARE(bar->findChildren<QLabel*>().size(), 1);
    }

    template <class C> void listFailureImpl() {
        FakeMaintSession fake;
        // Set before the window is built, because the constructor already loads the list. The
        // recorder is made before the window for the same reason.
        C::store(fake.fakes).listOk = false;
        MessageRecorder messages;
        typename C::Window w(nullptr, fake.session);
        auto& v = C::view(w);
        QCOMPARE(messages.texts, QStringList{C::listError});
        // Exactly one listing, for active records: a failure is reported once and not tried again.
        QCOMPARE(C::store(fake.fakes).listedActiveOnly, std::vector<bool>{true});
        QCOMPARE(v.List()->NodeCount(), 0);
        QCOMPARE(v.StatusText(), C::statusText.arg(0));
        // Edit and delete without a row say so and open nothing.
        messages.texts.clear();
        // The list is empty, so nothing can be selected. Both actions are still enabled and have
        // to answer for themselves.
        v.act_Edit->trigger();
        v.act_Delete->trigger();
        QCOMPARE(messages.texts,
                 (QStringList{"Please select a record first", "Please select a record first"}));
        // The delete stopped before it asked for the usage in stock.
        QVERIFY(fake.fakes.stock->countedNames.empty());
    }

    template <class C> void filterAfterAddImpl() {
        FakeMaintSession fake;
        // "top" occurs in the first and third record, once with a capital, so the filter must find
        // two rows whatever the case. The detail lies in the location for bins and in the notes
        // for suppliers.
        C::store(fake.fakes).records = {C::make(1, "Alpha", "Top shelf"), C::make(2, "Beta", "Floor"),
                                        C::make(3, "Gamma", "top drawer")};
        typename C::Window w(nullptr, fake.session);
        Shown shown(w);
        auto& v = C::view(w);
        QLineEdit* filter = v.pnl_Filter->edt_Filter;
        QTest::keyClicks(filter, "top");
        QCOMPARE(visibleRows(v.List()), 2);
        QCOMPARE(v.StatusText(), C::statusText.arg(3)); // all rows, the hidden one too

        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            // The new record holds no "top" anywhere, so it would be hidden if the filter were
            // applied again by the reload.
            QTest::keyClicks(d->edt_Name, "Delta");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        v.act_Add->trigger();
        // Every row shows after the reload while the box keeps its text ...
        QCOMPARE(filter->text(), QString("top"));
        // Three records and the new one, all visible although the box still says "top".
        QCOMPARE(visibleRows(v.List()), 4);
        QCOMPARE(v.StatusText(), C::statusText.arg(4));
        // ... until the text changes.
        QTest::keyClick(filter, Qt::Key_Backspace);
        // Removing and retyping the last letter ends with the same text but counts as a change, so
        // the filter applies again and hides Beta and Delta.
        QTest::keyClicks(filter, "p");
        QCOMPARE(visibleRows(v.List()), 2);
        QTest::mouseClick(v.pnl_Filter->btn_FilterClear, Qt::LeftButton);
        QCOMPARE(visibleRows(v.List()), 4);
    }

    // In a dialog, Return pressed the first push button of the window, the
    // filter strip's "Clear", from anywhere in it.
    template <class C> void returnInFilterImpl() {
        FakeMaintSession fake;
        C::store(fake.fakes).records = {C::make(1, "Alpha", "Top shelf"), C::make(2, "Beta", "Floor")};
        typename C::Window w(nullptr, fake.session);
        Shown shown(w);
        auto& v = C::view(w);
        QLineEdit* filter = v.pnl_Filter->edt_Filter;
        filter->setFocus();
        QTest::keyClicks(filter, "alp");
        // Had Return pressed "Clear", the box would be empty and both rows back. Had it closed the
        // dialog, the window would be hidden. The checks below rule out each.
        QTest::keyClick(filter, Qt::Key_Return);
        QCOMPARE(filter->text(), QString("alp"));
        QCOMPARE(visibleRows(v.List()), 1);
        QVERIFY(w.isVisible());
    }

    template <class C> void popupImpl() {
        FakeMaintSession fake;
        C::store(fake.fakes).records = {C::make(1, "Alpha"), C::make(2, "Beta")};
        typename C::Window w(nullptr, fake.session);
        Shown shown(w);
        auto& v = C::view(w);
        // The simulated click delivers only the press and the release, so the context menu event
        // that a desktop would add is sent by hand. The click comes first because it selects the
        // row.
        auto popupAt = [&](QPoint pos) {
            QTest::mouseClick(v.List()->viewport(), Qt::RightButton, Qt::NoModifier, pos);
            QContextMenuEvent e(QContextMenuEvent::Mouse, pos, v.List()->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(v.List()->viewport(), &e);
        };
        // The second record, since the first is the one selected after loading; only the click can
        // have moved the selection.
        popupAt(rowCentreOf(v, 2));
        QVERIFY(v.pum_List->isVisible());
        QCOMPARE(v.Records().SelectedID(), TID(2)); // the right click selected the row
        QVERIFY(v.act_Add->isEnabled() && v.act_Edit->isEnabled() && v.act_Delete->isEnabled());
        v.pum_List->hide();

        // No row selected: the popup offers Add only ...
        v.List()->ClearSelectionNodes();
        // Sent as a keyboard request and without a click, which would select a row again.
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            v.List()->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(v.List()->viewport(), &e);
        QVERIFY(v.pum_List->isVisible());
        // Adding needs no record, so it stays available.
        QVERIFY(v.act_Add->isEnabled());
        QVERIFY(!v.act_Edit->isEnabled() && !v.act_Delete->isEnabled());
        // ... and the menu bar and tool bar, which share the actions, get
        // Edit and Delete back when it closes.
        v.pum_List->hide();
        // The popup disables the shared actions only while it is open. If they were not enabled
        // again on closing, the menu bar and the tool bar would lose Edit and Delete until the
        // next popup.
        QVERIFY(v.act_Edit->isEnabled() && v.act_Delete->isEnabled());
        MessageRecorder messages;
        QTest::mouseClick(w.ToolBar1->widgetForAction(v.act_Edit), Qt::LeftButton);
        // Enabled again does not mean there is a row: the action checks the selection itself and
        // says so.
        QCOMPARE(messages.texts, QStringList{"Please select a record first"});
    }

    template <class C> void oldNameImpl() {
        using R = typename C::R;
        FakeMaintSession fake;
        // The only record, so the window selects it on loading and act_Edit needs no click first.
        C::store(fake.fakes).records = {C::make(7, "A1", "Aisle 1")};
        typename C::Window w(nullptr, fake.session);
        Shown shown(w);
        auto& v = C::view(w);
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->edt_Name->setText("A2");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        v.act_Edit->trigger();
        NamedStore<R>& store = C::store(fake.fakes);
        QCOMPARE(store.count(std::string("Update") + (C::noun.toStdString())), 1);
        // The old name travels beside the record, as the record itself already carries the new
        // one. Without it the stock under "A1" could not be found.
        QCOMPARE(store.lastOldName, std::string("A1"));
        R sent = store.lastUpdated;
        QCOMPARE(C::name(sent), std::string("A2"));
        QCOMPARE(sent.ID, TID(7));
        // The editor is the session's user, while the creator stays the one the record was made
        // with.
        QCOMPARE(sent.EditedBy, std::string("tester"));
        QCOMPARE(sent.CreatedBy, std::string("maker"));
        R listed = *recordOf(v, 7);
        QCOMPARE(C::name(listed), std::string("A2"));
    }

    template <class C> void refusalsImpl(bool update) {
        using R = typename C::R;
        FakeMaintSession fake;
        NamedStore<R>& store = C::store(fake.fakes);
        // For a create, 0 in place of an ID means refused. For an update the flag says so.
        store.createResult = 0;
        store.updateOk = false;
        R record = C::make(9, "Stored");
        store.records = {record}; // stored as shown: the refusal is not a change meanwhile
        MessageRecorder messages;
        bool stillOpen = false;
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->edt_Name->setText("Typed");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            // Read straight after the click, which returns when the attempt and its message are
            // done. The dialog must still be up so that the typed text is not lost, and Cancel
            // then ends it.
            stillOpen = d->isVisible();
            d->btn_Cancel->click();
        });
        const int result =
            update ? C::Editor::Edit(record, nullptr, fake.session) : C::Editor::Add(nullptr, fake.session);
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(messages.texts, QStringList{update ? "Error updating record" : "Error adding record"});
        QVERIFY(stillOpen);
        // The caller's record keeps what is stored: the update was refused.
        QCOMPARE(C::name(record), std::string("Stored"));
        QCOMPARE(record.EditedBy, std::string("maker"));

        // Ok again tries again, and an accepted update reaches the server
        // (the caller's record waits for the caller's reload).
        store.createResult = -1;
        store.updateOk = true;
        messages.texts.clear();
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->edt_Name->setText("Typed");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        const int again =
            update ? C::Editor::Edit(record, nullptr, fake.session) : C::Editor::Add(nullptr, fake.session);
        QCOMPARE(again, int(mrOk));
        QVERIFY(messages.texts.isEmpty());
        if (update) {
            QCOMPARE(C::name(store.lastUpdated), std::string("Typed"));
            QCOMPARE(store.lastUpdated.EditedBy, std::string("tester"));
            // Also after success the caller's record is left alone. The window gets the new values
            // by reloading.
            QCOMPARE(C::name(record), std::string("Stored"));
        }
    }

    template <class C> void nameRulesImpl(const QString& typed, bool clearActive, bool created) {
        using R = typename C::R;
        FakeMaintSession fake;
        MessageRecorder messages;
        bool stillOpen = false, nameFocused = false;
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            // Set as a whole and not typed, which also allows the empty text.
            d->edt_Name->setText(typed);
            if (d->edt_Location) d->edt_Location->clear();
            if (clearActive) {
                d->cbx_IsActive->setFocus();
                // The box is cleared with the space key, as a user would do it, and starts out
                // checked.
                QTest::keyClick(d->cbx_IsActive, Qt::Key_Space);
            }
            // Moves the focus away from the name on purpose. Finding it there after Ok then shows
            // that the dialog put it back.
            d->mmo_Notes->setFocus();
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            stillOpen = d->isVisible();
            // Either answer will do: the application has a focus widget only while one of its
            // windows is active, whereas the dialog remembers its own even when it is not.
            nameFocused = QApplication::focusWidget() == d->edt_Name || d->focusWidget() == d->edt_Name;
            if (stillOpen) d->btn_Cancel->click();
        });
        const int result = C::Editor::Add(nullptr, fake.session);
        NamedStore<R>& store = C::store(fake.fakes);
        if (!created) {
            QCOMPARE(result, int(mrCancel));
            QCOMPARE(messages.texts, QStringList{"Must have a " + C::noun + " name"});
            QVERIFY(stillOpen);
            QVERIFY(nameFocused);
            // The empty name is stopped in the dialog; the service is not called.
            QCOMPARE(store.count("Create" + C::noun.toStdString()), 0);
            return;
        }
        QCOMPARE(result, int(mrOk));
        QVERIFY(messages.texts.isEmpty());
        R sent = store.lastCreated;
        // The name is sent exactly as typed. A single space counts as a name and arrives as a
        // single space.
        QCOMPARE(C::name(sent), typed.toStdString());
        QCOMPARE(sent.IsActive, !clearActive);
        QCOMPARE(sent.CreatedBy, std::string("tester"));
        QCOMPARE(sent.EditedBy, std::string("tester"));
        // A new record has no ID yet.
        QCOMPARE(sent.ID, TID(0));
    }

    // Stock names its bin (supplier) by text: before a create or a rename the
    // dialog looks for another record of the name (ASCII case and surrounding
    // spaces aside, inactive ones too) and says so, the dialog staying open
    // with the focus on the name; nothing is sent. A name that stays needs no
    // look; records that cannot be listed fail the step as a refusal does.
    template <class C> void sameNameImpl() {
        using R = typename C::R;
        using Editor = typename C::Editor;
        FakeMaintSession fake;
        NamedStore<R>& store = C::store(fake.fakes);
        // One active and one inactive record. The inactive one proves that the look covers names
        // the window normally hides.
        store.records = {C::make(3, "A-01"), C::make(4, "Old Room", "", false)};
        const std::string listCall = "List" + C::noun.toStdString() + "s";
        const std::string createCall = "Create" + C::noun.toStdString();
        const std::string updateCall = "Update" + C::noun.toStdString();
        const QString taken = "A " + C::noun.toLower() + " with this name already exists";
        // `refused` is whether the dialog must stop the step, `listed` whether it has to fetch the
        // records to decide.
        struct Case {
            TID edit; // 0: add
            QString typed;
            bool refused, listed;
        };
        const Case cases[] = {
            {0, " a-01 ", true, true},     // another's name, case and spaces aside
            {0, "OLD ROOM", true, true},   // an inactive one's
            {3, "old room", true, true},   // a rename onto another's
            {0, "A-011", false, true},     // not the same name
            {4, "old room ", false, false}, // its own name, recased
            {3, "B-02", false, true},
        };
        for (const Case& c : cases) {
            const QString row = c.typed + (c.edit ? " (edit)" : " (add)");
            // The fake outlives the loop's rounds, so its calls are cleared to let the counts
            // below stand for one round.
            store.calls.clear();
            MessageRecorder messages;
            bool stillOpen = false, nameFocused = false;
            whenModal<Editor>([&](Editor* d) {
                d->edt_Name->setText(c.typed);
                d->mmo_Notes->setFocus();
                QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
                stillOpen = d->isVisible();
                nameFocused = d->focusWidget() == d->edt_Name;
                if (stillOpen) d->btn_Cancel->click();
            });
            // Stays empty for an add. For an edit it is taken from the fake's store, so the dialog
            // opens with what is stored and finds no change meanwhile.
            R record{};
            for (const R& r : store.records)
                if (r.ID == c.edit) record = r;
            const int result =
                c.edit ? Editor::Edit(record, nullptr, fake.session) : Editor::Add(nullptr, fake.session);
            QVERIFY2(result == (c.refused ? int(mrCancel) : int(mrOk)), qPrintable(row));
            QVERIFY2(messages.texts == (c.refused ? QStringList{taken} : QStringList{}), qPrintable(row));
            QVERIFY2(!c.refused || (stillOpen && nameFocused), qPrintable(row));
            // Record 4 typed as "old room " differs from its stored name in case and a space only,
            // so no list is fetched. Record 3 typed as "B-02" is a real rename and fetches it
            // once.
            QVERIFY2(store.count(listCall) == (c.listed ? 1 : 0), qPrintable(row));
            QVERIFY2(store.count(c.edit ? updateCall : createCall) == (c.refused ? 0 : 1), qPrintable(row));
            // False asks for all records. With active ones only, the name "Old Room" would seem
            // free.
            if (c.listed) QVERIFY2(store.listedActiveOnly.back() == false, qPrintable(row));
        }
        // The look itself fails now. The dialog cannot tell whether the name is free, so it must
        // not create, and it reports the same text as for a refused create.
        store.listOk = false;
        store.calls.clear();
        MessageRecorder messages;
        whenModal<Editor>([&](Editor* d) {
            d->edt_Name->setText("Z-9");
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            if (d->isVisible()) d->btn_Cancel->click();
        });
        QCOMPARE(Editor::Add(nullptr, fake.session), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"Error adding record"});
        QCOMPARE(store.count(createCall), 0);
    }

    // Against the reference server: a demo record's name typed in another
    // case with spaces around it is refused before the call, and the server
    // holds no second record of it.
    template <class C> void sameNameOnServerImpl() {
        using R = typename C::R;
        services::Session& s = *session_;
        const std::vector<R> before = C::list(s, false);
        QVERIFY(!before.empty());
        R first = before.front();
        // A stored "Shelf 1" would be typed as "  shelf 1 ", equal to it once case and outer
        // spaces are put aside.
        const QString typed = "  " + QString::fromStdString(C::name(first)).toLower() + " ";
        MessageRecorder messages;
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            d->edt_Name->setText(typed);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
            if (d->isVisible()) d->btn_Cancel->click();
        });
        QCOMPARE(C::Editor::Add(nullptr, s), int(mrCancel));
        QCOMPARE(messages.texts, QStringList{"A " + C::noun.toLower() + " with this name already exists"});
        // Compared with the count taken at the start, so records of other cases do not matter.
        QCOMPARE(C::list(s, false).size(), before.size());
        // The server holds the same rule for a client that does not look first.
        R again{};
        C::name(again) = typed.toStdString();
        // Goes to the service directly, past the dialog's own look. The 0 is the server's refusal.
        QCOMPARE(C::create(s, again), std::int64_t(0));
    }

    template <class C>
    void deleteImpl(bool countOk, std::int64_t used, bool yes, bool deleteOk, int expected,
                    int messageCount) {
        using R = typename C::R;
        // The class-level entry: result, texts, calls.
        {
            // Runs the dialog's class-level delete without any window. The order it must keep is
            // count, question, delete: a failed count ends it with one message, a No ends it after
            // the question, and only a Yes reaches the service.
            FakeMaintSession fake;
            fake.fakes.stock->countOk = countOk;
            C::usage(fake.fakes)["Target"] = used;
            C::store(fake.fakes).deleteOk = deleteOk;
            const R record = C::make(4, "Target", "Row 4");
            MessageRecorder messages(yes);
            QCOMPARE(C::Editor::Delete(record, nullptr, fake.session), expected);
            // Asked once, by name, and in each of the rows, whatever the answer to the question
            // will be.
            QCOMPARE(fake.fakes.stock->countedNames, std::vector<std::string>{"Target"});
            QCOMPARE(messages.texts.size(), messageCount);
            if (!countOk) {
                QCOMPARE(messages.texts, QStringList{"Error checking usage in stock"});
                // A plain message and not a question: without a count the user is not asked at
                // all.
                QCOMPARE(messages.kinds, QStringList{"message"});
            } else {
                QStringList lines{C::deleteLine(record)};
                // Used 3 times gives four lines in all, used 0 times leaves just the first and the
                // last.
                if (used > 0) lines << C::noun + " used " + QString::number(used) + " times" << C::clearLine;
                lines << "Do you want to continue?";
                QCOMPARE(messages.texts.value(0), lines.join("\r\n"));
                QCOMPARE(messages.captions.value(0), "Delete " + C::noun);
                // The second text is there only when the service refused after a Yes.
                if (messageCount == 2) QCOMPARE(messages.texts.value(1), "Error Deleting " + C::noun);
            }
            // One call if the count succeeded and the answer was Yes, also when the service then
            // refuses; none otherwise.
            QCOMPARE(C::store(fake.fakes).count("Delete" + C::noun.toStdString()), countOk && yes ? 1 : 0);
        }
        // Through the window: it reloads exactly when the delete was done.
        {
            FakeMaintSession fake;
            fake.fakes.stock->countOk = countOk;
            C::usage(fake.fakes)["Target"] = used;
            C::store(fake.fakes).deleteOk = deleteOk;
            C::store(fake.fakes).records = {C::make(4, "Target", "Row 4")};
            typename C::Window w(nullptr, fake.session);
            MessageRecorder messages(yes);
            C::view(w).act_Delete->trigger();
            // The first listing comes from building the window, a second one only from the reload
            // after a delete. Cancelled, refused and aborted deletes leave it at one.
            QCOMPARE(C::store(fake.fakes).listedActiveOnly.size(), std::size_t(expected == mrOk ? 2 : 1));
            QCOMPARE(C::view(w).List()->NodeCount(), expected == mrOk ? 0 : 1);
        }
    }

    template <class C> void dialogImpl() {
        FakeMaintSession fake;
        QSize size;
        QStringList labels;
        QString focused, okCaption;
        bool captionLeft = false, hasLocation = false;
        whenModal<typename C::Editor>([&](typename C::Editor* d) {
            size = d->size();
            // The location label is null for suppliers and is left out of the list, so the
            // expected texts differ in number.
            for (QLabel* l : {d->lbl_Name, d->lbl_Location, d->lbl_Notes})
                if (l) labels << l->objectName() + "=" + l->text();
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            okCaption = d->btn_Ok->text();
            // The box is laid out from right to left, which puts its caption on the left.
            captionLeft =
                d->cbx_IsActive->layoutDirection() == Qt::RightToLeft && d->cbx_IsActive->text() == "Active";
            // Searched by object name, not taken from the member, so a box that exists without
            // being assigned would be noticed too.
            hasLocation = d->template findChild<QLineEdit*>("edt_BinLocation") != nullptr;
            d->btn_Cancel->click();
        });
        QCOMPARE(C::Editor::Add(nullptr, fake.session), int(mrCancel));
        QCOMPARE(size, C::dialogSize);
        QCOMPARE(focused, QString(C::nameBox));
        QCOMPARE(okCaption, QString("Add"));
        QVERIFY(captionLeft);
        if (C::noun == "Bin") {
            QVERIFY(hasLocation);
            QCOMPARE(labels, (QStringList{"lbl_BinName=Bin", "lbl_BinLocation=Location", "lbl_Notes=Notes"}));
        } else {
            QVERIFY(!hasLocation);
            QCOMPARE(labels, (QStringList{"lbl_SupplierName=Supplier Name", "lbl_Notes=Notes"}));
        }
    }

    template <class C> void mainWindowImpl() {
        // The main window works on the program's own session, so the fakes are put into that one.
        // They are declared before the form and outlive it.
        FakeMaintServices fakes(services::TheSession());
        C::store(fakes).records = {C::make(1, "Alpha"), C::make(2, "Beta", {}, false)};
        QTemporaryDir dir;
        TConfig config(dir.path() + '/', QStringLiteral("Config.json"));
        // The settings object is a local one in a temporary directory, so the layout written here
        // stays out of the shared settings. If a check ends the case early, cleanup() puts the
        // shared object back.
        SetConfig(&config);
        CountingView* jobs = nullptr;
        {
            // The form asks this function for the view of each tab. Only Jobs gets one, parented
            // to its page, and that makes it the tab to reload. The form lives in a block so that
            // it is gone before the settings are taken away.
            TMainForm form([&](TTabView view, QWidget* page) -> TViewForm* {
                if (view != TTabView::Jobs) return nullptr;
                return jobs = new CountingView(page);
            });
            QAction* open = form.findChild<QAction*>(C::openAction);
            QVERIFY(open);
            QVERIFY(open->isEnabled());
            QVERIFY(jobs);
            // The view may have been loaded while the form was built, so later counts are relative
            // to this one.
            const int before = jobs->reloads;

            bool maximised = false, checked = false;
            int rows = -1, reloadsWhileOpen = -1;
            whenModal<typename C::Window>([&](typename C::Window* w) {
                maximised = w->windowState() & Qt::WindowMaximized;
                checked = C::view(*w).act_ShowActiveOnly->isChecked();
                rows = C::view(*w).List()->NodeCount();
                reloadsWhileOpen = jobs->reloads;
                // Causes a second listing, for all records, which appears as the `false` in the
                // last check.
                C::view(*w).act_ShowActiveOnly->trigger(); // not kept for the next opening
                C::view(*w).act_Close->trigger();
            });
            // Blocks until the window is closed. The values gathered meanwhile are compared from
            // here on.
            open->trigger();
            QVERIFY(maximised);
            QVERIFY(checked);
            // Alpha alone, since Beta is inactive.
            QCOMPARE(rows, 1);
            // No reload may happen while the window is open; it follows the close, when the stock
            // may have changed with the names.
            QCOMPARE(reloadsWhileOpen, before);
            QCOMPARE(jobs->reloads, before + 1); // the active tab, after the window closed
            QVERIFY(QFile::exists(config.layoutFilePath(C::layoutName)));

            checked = false;
            whenModal<typename C::Window>([&](typename C::Window* w) {
                checked = C::view(*w).act_ShowActiveOnly->isChecked();
                rows = C::view(*w).List()->NodeCount();
            });
            open->trigger();
            // The first window was closed with the switch off. The second one starts with it on,
            // so the choice was not carried over.
            QVERIFY(checked);
            QCOMPARE(rows, 1);
            QCOMPARE(jobs->reloads, before + 2);
            // In order: the first opening, the switch turned off in it, the second opening.
            QCOMPARE(C::store(fakes).listedActiveOnly, (std::vector<bool>{true, false, true}));
        }
        SetConfig(nullptr);
    }

private slots:
    void initTestCase_data() {
        // Data set here is global: Qt Test runs every slot once for each row, and FOR_EACH_KIND
        // fetches the column.
        QTest::addColumn<QString>("kind");
        QTest::newRow("bins") << QString("bins");
        QTest::newRow("suppliers") << QString("suppliers");
    }

    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        // The settings come first, because the windows of the cases read them. The pointer is
        // kept, as cleanup() installs the same object again.
        config_ = UseSettingsIn(scratch + "/settings");
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        // A check that fails in here keeps the cases from running. The server's own error text
        // goes into the report.
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        // The session is null when the start did not get this far.
        if (session_) session_->Disconnect();
        // Takes the settings out of use before the object itself is destroyed with the class.
        SetConfig(nullptr);
    }
    // Tests that change the settings object put the shared one back.
    void cleanup() { SetConfig(config_.get()); }

    // A failed check inside a template returns from the template and not from the slot, so the
    // call is the last thing each slot does.
    void clickThroughAddEditDelete() { FOR_EACH_KIND(clickThroughImpl); }
    void renameRewritesTheStock() { FOR_EACH_KIND(renameImpl); }
    void showActiveOnlyTwice() { FOR_EACH_KIND(showActiveOnlyImpl); }

    void windowLayout() { FOR_EACH_KIND(layoutImpl); }
    void listFailureAndNoSelection() { FOR_EACH_KIND(listFailureImpl); }
    void filterAfterAnAdd() { FOR_EACH_KIND(filterAfterAddImpl); }
    void returnInTheFilterBox() { FOR_EACH_KIND(returnInFilterImpl); }
    void popupMenuRule() { FOR_EACH_KIND(popupImpl); }
    void updatePassesTheOldName() { FOR_EACH_KIND(oldNameImpl); }
    void overwriteAfterARename() { FOR_EACH_KIND(overwriteAfterARenameImpl); }

    void serverRefusals_data() {
        // Chooses between Edit and Add in refusalsImpl, which otherwise expects the same of both.
        QTest::addColumn<bool>("update");
        QTest::newRow("create") << false;
        QTest::newRow("update") << true;
    }
    void serverRefusals() {
        QFETCH(bool, update);
        FOR_EACH_KIND(refusalsImpl, update);
    }

    void nameRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("clearActive");
        QTest::addColumn<bool>("created");
        // Only the empty text is refused. The row after it holds a single space, which passes and
        // is sent as it is.
        QTest::newRow("empty name refused") << "" << false << false;
        QTest::newRow("one space accepted") << " " << false << true;
        QTest::newRow("active by default") << "N1" << false << true;
        QTest::newRow("Active cleared") << "N2" << true << true;
    }
    void nameRules() {
        QFETCH(QString, typed);
        QFETCH(bool, clearActive);
        QFETCH(bool, created);
        FOR_EACH_KIND(nameRulesImpl, typed, clearActive, created);
    }

    void deleteQuestion_data() {
        QTest::addColumn<bool>("countOk");
        // The column and the QFETCH below both say qint64, as Qt Test compares the types. The
        // value turns into the std::int64_t of the count when it is passed on.
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("deleteOk");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("messages");
        QTest::newRow("unused, No") << true << qint64(0) << false << true << int(mrCancel) << 1;
        QTest::newRow("unused, Yes") << true << qint64(0) << true << true << int(mrOk) << 1;
        QTest::newRow("used 3 times, Yes") << true << qint64(3) << true << true << int(mrOk) << 1;
        QTest::newRow("used 3 times, No") << true << qint64(3) << false << true << int(mrCancel) << 1;
        // Two messages, the question and then the error. The result is the same as for a No, so
        // the window does not reload.
        QTest::newRow("Yes, refused") << true << qint64(0) << true << false << int(mrCancel) << 2;
        // The recorder would answer Yes, but the question does not come up. A result of its own,
        // mrAbort, tells this from a No.
        QTest::newRow("usage unknown") << false << qint64(0) << true << true << int(mrAbort) << 1;
    }
    void deleteQuestion() {
        QFETCH(bool, countOk);
        QFETCH(qint64, used);
        QFETCH(bool, yes);
        QFETCH(bool, deleteOk);
        QFETCH(int, expected);
        QFETCH(int, messages);
        FOR_EACH_KIND(deleteImpl, countOk, used, yes, deleteOk, expected, messages);
    }

    void namesAreUnique() { FOR_EACH_KIND(sameNameImpl); }
    void namesAreUniqueOnTheServer() { FOR_EACH_KIND(sameNameOnServerImpl); }
    void dialogLayout() { FOR_EACH_KIND(dialogImpl); }
    void mainWindowReloadsAfterClose() { FOR_EACH_KIND(mainWindowImpl); }
};

// Supplies the program's main function for this class. The moc output is included after it because
// a Q_OBJECT class defined in a source file needs it there.
VANTORLY_GUI_TEST_MAIN(tst_maint_bins)
#include "tst_maint_bins.moc"
