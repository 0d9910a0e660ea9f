// Filter -> Search All Fields on the jobs view: with it on, the filter finds a
// job by any of its columns (hidden ones too), its technician and the serial
// and model numbers of its item lines, word by word, ignoring case and
// accents; with it off, the view's own search text only; switching it filters
// the list again at once.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Jobs.Form.h"
#include "uConfig.h"
#include "uFilterStrip.h"
#include "uSearchText.h"
#include "uVirtualList.h"

#include <QLineEdit>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::UseSettingsIn;

namespace {

// Job 1 is Hans Müller's, with technician Thandi and an item line whose
// serial and model numbers no column shows; job 2 is Élan Repairs', with a
// cell number; job 3 has only a fault.
void seed(FakeSession& s) {
    TOrmJob hans = job(1, jsActive, "Screen cracked", "Waits at the counter");
    hans.FirstName = "Hans";
    hans.Surname = "M\xC3\xBCller";
    hans.Technician = "Thandi Mokoena";
    TOrmJob elan = job(2, jsCompleted, "No power");
    elan.Company = "\xC3\x89lan Repairs";
    elan.CellNo = "082 555 0101";
    elan.Technician = "Pieter";
    s.jobs->jobs = {hans, elan, job(3, jsInvoiced, "Noisy fan")};
    TOrmJobItem line = item(11, 1, 1, 50000);
    line.SerialNo = "SN-ABC-123";
    line.ModelNo = "XR-9";
    TOrmJobItem other = item(21, 2, 1, 100);
    other.SerialNo = "SN-QQ-777";
    s.items->items = {line, other};
}

std::vector<TID> shownIDs(TVirtualList* list) {
    std::vector<TID> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.push_back(static_cast<TOrmJob*>(list->Record(list->NodeOfRow(row)))->ID);
    return ids;
}

struct View {
    FakeSession fake;
    TJobsForm form{nullptr, fake.session};
    View() {
        seed(fake);
        form.resize(1400, 900);
        form.show();
        form.Reload();
    }
    QLineEdit* filter() const { return form.pnl_Filter->edt_Filter; }
    // Key by key where QTest can type it (ASCII); other text as one edit.
    void type(const QString& text) {
        filter()->clear();
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(filter(), text);
        else
            filter()->setText(text);
    }
};

int column(TVirtualList* list, const QString& caption) {
    for (int c = 0; c < list->ColumnCount(); ++c)
        if (list->ColumnText(c) == caption) return c;
    return -1;
}

// The switch is program-wide: every case leaves it off.
struct SearchAllFieldsOn {
    SearchAllFieldsOn() { SetSearchAllFields(true); }
    ~SearchAllFieldsOn() { SetSearchAllFields(false); }
};

} // namespace

class tst_views_search : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
        config_->VAT = Currency::fromRaw(150000);
    }
    void cleanupTestCase() { SetConfig(nullptr); }

    void allFieldsOn_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<TID>>("shown");
        QTest::newRow("accent typed without it") << QString("muller") << std::vector<TID>{1};
        QTest::newRow("accent typed, upper case") << QString::fromUtf8("M\xC3\x9CLLER") << std::vector<TID>{1};
        QTest::newRow("capital E acute found by e") << QString("elan") << std::vector<TID>{2};
        QTest::newRow("serial number on an item line only") << QString("abc-123") << std::vector<TID>{1};
        QTest::newRow("model number on an item line only") << QString("xr-9") << std::vector<TID>{1};
        QTest::newRow("technician, no column") << QString("thandi") << std::vector<TID>{1};
        QTest::newRow("hidden column") << QString("555 0101") << std::vector<TID>{2};
        QTest::newRow("account number column") << QString("acc3") << std::vector<TID>{3};
        QTest::newRow("two words in different fields") << QString("hans cracked") << std::vector<TID>{1};
        QTest::newRow("in any order") << QString("cracked hans") << std::vector<TID>{1};
        QTest::newRow("each word must be found") << QString("hans power") << std::vector<TID>{};
        QTest::newRow("a word spanning two fields is not found")
            << QString("hansmuller") << std::vector<TID>{};
        QTest::newRow("a word not present") << QString("zebra") << std::vector<TID>{};
        QTest::newRow("several rows") << QString("sn-") << std::vector<TID>{1, 2};
        QTest::newRow("blanks only: every row") << QString("   ") << std::vector<TID>{1, 2, 3};
    }
    void allFieldsOn() {
        QFETCH(QString, typed);
        QFETCH(std::vector<TID>, shown);
        SearchAllFieldsOn on;
        View v;
        const int cell = column(v.form.vstJobs, "Cell No");
        QVERIFY(cell >= 0);
        v.form.vstJobs->SetColumnVisible(cell, false);
        v.form.Reload(); // folded with the column hidden
        v.type(typed);
        QCOMPARE(shownIDs(v.form.vstJobs), shown);
        QCOMPARE(v.form.PanelText(0), QString("Job Records = 3"));
    }

    // Off, the filter searches the view's own text as it always did: not the
    // client's names, nor a technician or an item line.
    void allFieldsOff_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<TID>>("shown");
        QTest::newRow("client's surname not searched") << QString::fromUtf8("M\xC3\xBCller")
                                                       << std::vector<TID>{};
        QTest::newRow("technician not searched") << QString("thandi") << std::vector<TID>{};
        QTest::newRow("item serial not searched") << QString("abc-123") << std::vector<TID>{};
        QTest::newRow("fault searched") << QString("noisy") << std::vector<TID>{3};
        QTest::newRow("a phrase, not words") << QString("cracked screen") << std::vector<TID>{};
    }
    void allFieldsOff() {
        QFETCH(QString, typed);
        QFETCH(std::vector<TID>, shown);
        QVERIFY(!SearchAllFields());
        View v;
        v.type(typed);
        QCOMPARE(shownIDs(v.form.vstJobs), shown);
        QVERIFY(v.form.JobList().FoldedRows().Count() == 0); // nothing folded while off
    }

    // Switching the option filters the shown list again with the text as it
    // stands, and a reload folds the new records.
    void switchingFiltersAgain() {
        View v;
        v.type("thandi");
        QCOMPARE(shownIDs(v.form.vstJobs), std::vector<TID>{});
        {
            SearchAllFieldsOn on;
            QCOMPARE(shownIDs(v.form.vstJobs), std::vector<TID>{1});
            QCOMPARE(v.form.JobList().FoldedRows().Count(), std::size_t(3));
            v.fake.jobs->jobs[1].Technician = "Thandi too";
            v.form.Reload();
            QCOMPARE(shownIDs(v.form.vstJobs), (std::vector<TID>{1, 2}));
        }
        QCOMPARE(shownIDs(v.form.vstJobs), std::vector<TID>{});
        QCOMPARE(v.form.JobList().FoldedRows().Count(), std::size_t(0));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_search)
#include "tst_views_search.moc"
