// Version numbers, the version texts and the change history of the build,
// and the version dialog that shows them.
#include "GuiTest.h"
#include "uVersionInfo.h"

#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

using namespace vantorly;

class tst_shell_version : public QObject {
    Q_OBJECT
private slots:
    void versionNumbersFromTheBuild();
    void versionString_data();
    void versionString();
    void parsesStoredHistory();
    void historyComesFromTheRepository();
    void dialogShowsVersionTextsAndHistory();
};

void tst_shell_version::versionNumbersFromTheBuild() {
    const TVersRec v = TfrmVersionInfo::GetVersion();
    // Raising the version in the build must go with a change here, in the text below, and in
    // values[6] and values[7] of the dialog test.
    QCOMPARE((QList<int>{v.Major, v.Minor, v.Revision, v.Build}), (QList<int>{1, 1, 94, 0}));
    QCOMPARE(VersionTexts().ProductVersion, QStringLiteral("1.1.94.0"));
}

void tst_shell_version::versionString_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("three");
    QTest::addColumn<QString>("four");
    // The rows pass their own numbers to the formatter, so this one keeps passing when the build's
    // version moves on.
    QTest::newRow("this release") << 1 << 1 << 94 << 0 << "1.1.94"
                                  << "1.1.94.0";
    // All zeros must still give a full text with its dots, not an empty string.
    QTest::newRow("no version information") << 0 << 0 << 0 << 0 << "0.0.0"
                                            << "0.0.0.0";
    // Numbers are neither padded nor cut: 1005 stays four digits, and 77 appears only in the
    // four-part text.
    QTest::newRow("wide numbers") << 12 << 0 << 1005 << 77 << "12.0.1005"
                                  << "12.0.1005.77";
}

void tst_shell_version::versionString() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(int, build);
    const TVersRec v{major, minor, revision, build};
    // QTEST compares with the value in the named column of the current row, so "three" and "four"
    // need no QFETCH.
    QTEST(TfrmVersionInfo::VersionString(v, false), "three");
    QTEST(TfrmVersionInfo::VersionString(v, true), "four");
}

// Each literal ends right after \x1f on purpose: a hex escape takes in every hex digit that
// follows, so joining it to "2025" or "First" would change the byte.
void tst_shell_version::parsesStoredHistory() {
    // The form git writes: fields split by 0x1F, each record ended by 0x1E and a newline.
    const QByteArray stored = "bbb2222\x1f"
                              "Z\xC3\xBC Author\x1f"
                              "2025-11-06T20:51:58+02:00\x1f"
                              "Second change\n\nWith a body\n\x1e\n"
                              "aaa1111\x1f"
                              "First Author\x1f"
                              "2025-11-01T08:00:00+00:00\x1f" +
                              QByteArray(300, 'n') + "\n\x1e\n";
    const QList<TRevision> h = ParseChangeHistory(stored);
    QCOMPARE(h.size(), 2);
    QCOMPARE(h[0].Hash, QStringLiteral("bbb2222"));
    // The stored records carry no number. Rev counts up from the oldest, which comes last, so with
    // two records the first gets "2" and the last "1".
    QCOMPARE(h[0].Rev, QStringLiteral("2"));
    QCOMPARE(h[0].Author, QStringLiteral("Z\u00fc Author"));
    // The offset must be honoured: 20:51:58 at +02:00 is 18:51:58 in UTC.
    QCOMPARE(h[0].DateTime.toUTC(), QDateTime(QDate(2025, 11, 6), QTime(18, 51, 58), Qt::UTC));
    // The blank line between subject and body becomes a single space and the closing newline
    // disappears, which leaves the notes on one line.
    QCOMPARE(h[0].Notes, QStringLiteral("Second change With a body"));
    QCOMPARE(h[1].Rev, QStringLiteral("1"));
    // The 300 characters of the second message are cut to 255.
    QCOMPARE(h[1].Notes.size(), 255);
    QVERIFY(ParseChangeHistory(QByteArray()).isEmpty());
}

void tst_shell_version::historyComesFromTheRepository() {
    const QList<TRevision> h = LoadChangeHistory();
    // Read when the test runs; an unset variable gives an empty string, which leads to the skip
    // below.
    const QString source = qEnvironmentVariable("VANTORLY_SOURCE_DIR");
    QProcess git;
    git.start(QStringLiteral("git"), {"-C", source, "rev-list", "--count", "HEAD"});
    if (source.isEmpty() || !git.waitForFinished(10000) || git.exitCode() != 0)
        QSKIP("not built from a git checkout: the history is empty by design");
    // The build writes the history of HEAD at build time; a commit made since
    // the last build is not in it yet.
    const int commits = git.readAllStandardOutput().trimmed().toInt();
    QVERIFY(commits > 0);
    // With 40 commits, 40 or 39 revisions pass; a second commit without a rebuild makes the test
    // fail.
    QVERIFY2(
        h.size() == commits || h.size() == commits - 1,
        qPrintable(
            QStringLiteral("%1 revisions compiled in, %2 in the repository").arg(h.size()).arg(commits)));
    QCOMPARE(h.first().Rev, QString::number(h.size()));
    for (const TRevision& r : h) {
        // The limit of 20 lets abbreviated hashes through but not a full SHA-1 of 40 digits.
        QVERIFY(!r.Hash.isEmpty() && r.Hash.size() <= 20);
        QVERIFY(r.DateTime.isValid());
        QVERIFY(!r.Author.isEmpty());
    }
}

void tst_shell_version::dialogShowsVersionTextsAndHistory() {
    // The callback only collects, and the checks come after Execute. A failing QCOMPARE inside the
    // lambda would return from the lambda alone and leave the dialog open. The starting values -1,
    // -2 and AllEditTriggers match no expected result, so a widget that was not found shows up as
    // a failure.
    QStringList keys, values;
    int rows = -1, current = -1;
    QString firstHash, caption;
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::AllEditTriggers;
    QStringList tabs, columns;
    int result = -2;
    // Has to be set up before Execute, which does not return until the dialog is closed.
    vantorly::testing::whenModal<TfrmVersionInfo>([&](TfrmVersionInfo* d) {
        caption = d->windowTitle();
        auto* pc = d->findChild<QTabWidget*>("PageControl1");
        for (int i = 0; pc && i < pc->count(); ++i)
            tabs << pc->widget(i)->objectName() + ':' + pc->tabText(i);
        if (auto* vle = d->findChild<QTableWidget*>("vle"))
            for (int r = 0; r < vle->rowCount(); ++r) {
                keys << vle->item(r, 0)->text();
                values << vle->item(r, 1)->text();
            }
        if (auto* grid = d->findChild<QTableView*>("DBGrid1")) {
            rows = grid->model()->rowCount();
            current = grid->currentIndex().row();
            triggers = grid->editTriggers();
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                columns << grid->model()->headerData(c, Qt::Horizontal).toString();
            if (rows > 0) firstHash = grid->model()->index(0, 0).data().toString();
        }
        // Clicking the button proves that it accepts the dialog. Without the button, reject still
        // closes the window, so the test fails on the result instead of hanging.
        if (auto* ok = d->findChild<QPushButton*>("btn_Ok"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            d->reject();
    });
    result = TfrmVersionInfo::Execute();

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(caption, QStringLiteral("frmVersionInfo"));
    QCOMPARE(tabs, QStringList({"ts_VersionInfo:Version Info", "ts_RevisionHistory:Revision History"}));
    // This order gives the indexes used below their meaning: 6 and 7 are the versions, 9 and 10
    // the compilers, 11 the date and 12 the CPU. A mismatch leaves the method here, before a
    // missing row could be indexed.
    QCOMPARE(keys, QStringList({"Company", "File Description", "Internal Name", "Copyright",
                                "Original Filename", "Product Name", "Product Version", "File Version",
                                "Comment", "Compiler", "Compiler", "Compile Date", "Target CPU"}));
    QCOMPARE(values[7], QStringLiteral("1.1.94.0"));
    QCOMPARE(values[6], QStringLiteral("1.1.94.0"));
    // The compile date changes with the build, so only its shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} at \\d{2}:\\d{2}:\\d{2}$"))
                 .match(values[11])
                 .hasMatch(),
             qPrintable(values[11]));
#if defined(__x86_64__)
    QCOMPARE(values[12], QStringLiteral("64 bit (x86_64)"));
#endif
    // Both rows are labelled "Compiler", so their values must differ to tell them apart.
    QVERIFY(!values[9].isEmpty() && !values[10].isEmpty() && values[9] != values[10]);

    const QList<TRevision> history = LoadChangeHistory();
    QCOMPARE(columns, QStringList({"Hash", "Rev", "Author", "DateTime", "Notes"}));
    QCOMPARE(rows, int(history.size()));
    QCOMPARE(triggers, QAbstractItemView::NoEditTriggers);
    // A build without git has no revisions, and then there is no current row or first hash to
    // compare.
    if (!history.isEmpty()) {
        // Opened on the newest revision.
        QCOMPARE(current, 0);
        QCOMPARE(firstHash, history.first().Hash);
    }
}

VANTORLY_GUI_TEST_MAIN(tst_shell_version)
#include "tst_shell_version.moc"
