// Print Job Card on the jobs view over fake services: the action follows the
// selection, the card comes from what the view holds (items and documents the
// last reload did not get are fetched, with the view's messages), the preview
// says why a logo is missing, and Save as PDF writes the card or says why not.
#include "GuiTest.h"
#include "TestSession.h"
#include "tst_views_fakes.h"

#include "Jobs.Form.h"
#include "uConfig.h"
#include "uReportPreview.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

void seed(FakeSession& s) {
    s.jobs->jobs = {job(1, jsActive, "Screen cracked"), job(2, jsCompleted, "No power", "second")};
    s.jobs->jobs[1].VAT = Currency::fromRaw(145000);
    s.items->items = {item(11, 1, 2, 50000), item(21, 2, 1.5, 100000), item(22, 2, 1, 100)};
    s.docs->docs = {doc(101, 1, "one.pdf"), doc(201, 2, "two.pdf")};
}

QString money(std::int64_t raw) { return QString::fromStdString(MoneyText(Currency::fromRaw(raw))); }

// The text of a PDF as pdftotext reads it, blanks squeezed; empty when the
// tool failed.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QRegularExpression("\\s+"), " ");
}

void selectRow(TVirtualList* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(row, 0)).center());
}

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

// What the test saw in the preview, recorded inside it.
struct Seen {
    bool opened = false;
    int pages = 0;
    QString status;
    bool saved = false;
    bool savedCopy = false;
};

} // namespace

class tst_views_jobcard : public QObject {
    Q_OBJECT
    std::unique_ptr<TConfig> config_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        config_ = UseSettingsIn(vantorly::testing::guiEnvironment()->scratch() + "/settings");
        config_->VAT = Currency::fromRaw(150000);
        QVERIFY(dir_.isValid());
    }
    void cleanupTestCase() { SetConfig(nullptr); }
    void init() {
        config_->ShopName = "Fix-It & Sons";
        config_->ShopLogo.clear();
    }

    void enabledWhileAJobIsSelected() {
        View v;
        QVERIFY(!v.form.act_JobCardPrint->isEnabled());
        seed(v.fake);
        v.form.Reload();
        QVERIFY(v.form.act_JobCardPrint->isEnabled()); // the first job is selected
        v.fake.jobs->jobs.clear();
        v.form.Reload();
        QVERIFY(!v.form.act_JobCardPrint->isEnabled());
    }

    // The card of the selected job from the view's records: no call is made,
    // the totals are at the job's own rate, the customer copy drops prices.
    void cardFromWhatTheViewHolds() {
        View v;
        seed(v.fake);
        v.form.Reload();
        selectRow(v.form.vstJobs, 1);
        QCOMPARE(v.form.CurrentJobID(), TID(2));
        const int itemCalls = v.fake.items->calls, docCalls = v.fake.docs->calls;
        const QString card = dir_.filePath("card.pdf"), copy = dir_.filePath("copy.pdf");
        MessageRecorder messages;
        Seen seen;
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            seen.opened = true;
            seen.pages = preview->PagesShown();
            seen.status = preview->lbl_Status->text();
            seen.saved = preview->SaveAsPdf(card);
            if (auto* customer = preview->findChild<QAction*>("act_CustomerCopy")) customer->trigger();
            seen.savedCopy = preview->SaveAsPdf(copy);
        });
        v.form.act_JobCardPrint->trigger();
        QVERIFY(seen.opened);
        QCOMPARE(seen.pages, 1);
        QCOMPARE(seen.status, QString("1 page"));
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(v.fake.items->calls, itemCalls);
        QCOMPARE(v.fake.docs->calls, docCalls);

        QVERIFY(seen.saved && seen.savedCopy);
        const QString text = pdfText(card);
        for (const QString& e :
             {QString("Fix-It & Sons"), QString("Job 2 Page 1 of 1"), QString("Fault Description"),
              QString("No power"), QString("item 21"), QString("item 22"), QString("two.pdf"),
              "Sub-Total " + money(150100), "VAT (14.5%) " + money(21764), "Total " + money(171864)})
            QVERIFY2(text.contains(e), qPrintable(e + " in " + text));
        QVERIFY(!text.contains("item 11") && !text.contains("one.pdf"));
        const QString customer = pdfText(copy);
        QVERIFY(customer.contains("Customer copy") && customer.contains("item 21"));
        QVERIFY(!customer.contains("Price") && !customer.contains(money(150100)));
    }

    // Items the reload could not get are fetched for the card with the
    // view's call and message; when that fails too, there is no card.
    void itemsNotLoadedAndStillRefused() {
        View v;
        seed(v.fake);
        v.fake.items->listOk = false;
        {
            MessageRecorder messages;
            v.form.Reload();
            QCOMPARE(messages.texts, QStringList{"Error retrieving Job Item"});
        }
        MessageRecorder messages;
        Seen seen;
        // Closes a preview that should not have opened.
        whenModal<TReportPreview>([&](TReportPreview*) { seen.opened = true; });
        v.form.act_JobCardPrint->trigger();
        QVERIFY(!seen.opened);
        QCOMPARE(messages.texts, QStringList{"Error retrieving Job Item"});
        QCOMPARE(v.fake.items->askedFor.back(), TIDDynArray{1});
    }

    void itemsNotLoadedAreFetched() {
        View v;
        seed(v.fake);
        v.fake.items->listOk = false;
        {
            MessageRecorder messages;
            v.form.Reload();
        }
        v.fake.items->listOk = true;
        const int docCalls = v.fake.docs->calls;
        MessageRecorder messages;
        Seen seen;
        const QString card = dir_.filePath("fetched.pdf");
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            seen.opened = true;
            seen.saved = preview->SaveAsPdf(card);
        });
        v.form.act_JobCardPrint->trigger();
        QVERIFY(seen.opened && seen.saved);
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(v.fake.items->askedFor.back(), TIDDynArray{1});
        QCOMPARE(v.fake.docs->calls, docCalls); // the documents were loaded
        const QString text = pdfText(card);
        QVERIFY2(text.contains("item 11") && text.contains("one.pdf"), qPrintable(text));
    }

    // A logo that cannot be read: the preview shows the card and says why;
    // no message box.
    void missingLogoSaidInTheStatus() {
        View v;
        seed(v.fake);
        v.form.Reload();
        const QString logo = dir_.filePath("no-such-logo.png");
        config_->ShopLogo = logo.toStdString();
        MessageRecorder messages;
        Seen seen;
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            seen.opened = true;
            seen.pages = preview->PagesShown();
            seen.status = preview->lbl_Status->text();
        });
        v.form.act_JobCardPrint->trigger();
        QVERIFY(seen.opened);
        QCOMPARE(seen.pages, 1);
        QVERIFY2(seen.status.contains(logo) && seen.status.contains("no such file"), qPrintable(seen.status));
        QVERIFY(messages.texts.isEmpty());
    }

    // A PDF path that cannot be written: a message with the path and the
    // reason, and no file under that name.
    void unwritablePdfPathSaysWhy() {
        View v;
        seed(v.fake);
        v.form.Reload();
        const QString blocker = dir_.filePath("a-file");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString paths[] = {dir_.filePath("no-such-folder/card.pdf"), blocker + "/card.pdf",
                                 dir_.path()};
        MessageRecorder messages;
        std::vector<bool> results;
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            for (const QString& path : paths)
                results.push_back(preview->SaveAsPdf(path));
        });
        v.form.act_JobCardPrint->trigger();
        QCOMPARE(results, (std::vector<bool>{false, false, false}));
        QCOMPARE(messages.texts.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(messages.texts[i].startsWith(QString("Could not save the PDF \"%1\": ").arg(paths[i])),
                     qPrintable(messages.texts[i]));
            QVERIFY(messages.texts[i].size() >
                    QString("Could not save the PDF \"%1\": ").arg(paths[i]).size());
        }
        QVERIFY(!QFileInfo::exists(paths[0]) && !QFileInfo::exists(paths[1]));
        QVERIFY(QFileInfo(paths[2]).isDir());
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_jobcard)
#include "tst_views_jobcard.moc"
