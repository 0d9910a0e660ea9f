// The list framework driven through its real widgets: header clicks and the
// sort they cause, the column chooser, layout files through the settings
// object, the filter, selection restore and row painting.
#include "DarkPalette.h"
#include "GuiTest.h"
#include "tst_views_fakes.h"

#include "Jobs.Form.h"
#include "TimeStamp.h"
#include "uColChooser.h"
#include "uConfig.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgram.h"
#include "uProgramState.h"
#include "uRecordList.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace vantorly;
using namespace vantorly::fakes;

namespace {

// Job columns used below: 0 ID, 1 Status, 2 Fault Description, 11 Notes, 16 Job Logged.
constexpr int ColID = 0, ColStatus = 1, ColFault = 2, ColNotes = 11;

// A shown job list with the jobs view's wiring. Tests put records in with fill, act through real
// header or viewport clicks, and read the outcome back from the nodes (order, images) or from the
// rows the view still shows (visibleOrder).
struct Fixture {
    TVirtualList tree;
    // The list holds the address of tree, so tree must be declared first; it is then built before
    // the list and destroyed after it.
    TRecordList<TOrmJob> list{&tree, TJobsForm::JobColumns()};
    TOrmJobObjArray jobs;

    Fixture() {
        // Picture 0 stands for an ascending key and picture 1 for a descending one. The tests
        // compare only the index, and that the header has some icon, so two plain colours are
        // enough.
        tree.headerImages = [](int i) {
            QPixmap p(16, 16);
            p.fill(i == 0 ? Qt::red : Qt::blue);
            return QIcon(p);
        };
        // The jobs view's wiring: header clicks sort, a right click opens the chooser.
        QObject::connect(&tree, &TVirtualList::HeaderClick, &tree,
                         [this](int c, Qt::MouseButton b, Qt::KeyboardModifiers m) {
                             // The list decides from the button what a click means, and calls the
                             // lambda only when the chooser is due. Execute runs a modal dialog,
                             // so such a click does not return until that dialog is closed.
                             list.HeaderClick(c, b, m, [this](int col) { TColChooser::Execute(&tree, col); });
                         });
        // Clicks are sent to positions in the header's viewport, so a section a test wants to
        // click has to lie inside this width.
        tree.resize(1400, 400);
        tree.show();
        // Section positions, row rectangles and grabbed images are read straight after
        // construction, so the window has to be on the screen first.
        exposed = QTest::qWaitForWindowExposed(&tree);
    }
    bool exposed = false;
    // Members are destroyed in reverse order, so jobs goes before list and tree. Emptying the list
    // here makes sure no row refers to a record that is already gone.
    ~Fixture() { list.Clear(); }
    // The old rows are cleared before jobs is assigned, because the assignment destroys the
    // records they show. Sort keys and header pictures are not reset here, which
    // reloadKeepsServerOrderAndPictures relies on.
    void fill(TOrmJobObjArray j) {
        list.Clear();
        jobs = std::move(j);
        list.Fill(jobs);
    }
    // Goes over the nodes, which include the rows a filter hides. Sorting moves the nodes
    // themselves, so this shows the sorted order of the whole list.
    std::vector<TID> order() const {
        std::vector<TID> ids;
        for (int i = 0; i < tree.NodeCount(); ++i)
            ids.push_back(list.Record(i)->ID);
        return ids;
    }
    // Goes over the model's rows, which leave out what the filter hides, and maps each row back to
    // its node. A row number and a node number agree only while nothing is hidden.
    std::vector<TID> visibleOrder() const {
        std::vector<TID> ids;
        for (int row = 0; row < tree.model()->rowCount(); ++row)
            ids.push_back(list.Record(tree.NodeOfRow(row))->ID);
        return ids;
    }
    // The column is a logical index, so the result stays right after sections have been moved. A
    // section that starts at 60 and is 70 wide gives x = 60 + 35 = 95.
    QPoint sectionCentre(int column) const {
        QHeaderView* h = tree.header();
        return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    }
    // Header mouse events are handled by the header's viewport, so the click is sent there and the
    // point is in its coordinates. Before a right click a whenModal handler must be in place, as
    // the click waits for the chooser.
    void click(int column, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(tree.header()->viewport(), button, mods, sectionCentre(column));
    }
    // One entry for each column by logical index: -1 without a sort key, 0 ascending, 1
    // descending.
    std::vector<int> images() const {
        std::vector<int> v;
        for (int i = 0; i < tree.ColumnCount(); ++i)
            v.push_back(tree.ColumnImageIndex(i));
        return v;
    }
};

// The IDs rise in server order. The faults run b a b a b and the notes x y x x y, so jobs 1 and 3
// tie on both; only the status Active occurs twice.
TOrmJobObjArray sampleJobs() {
    // Fault and notes tie in places so that later keys and stability show.
    return {job(1, jsInvoiced, "b", "x"), job(2, jsActive, "a", "y"), job(3, jsCompleted, "b", "x"),
            job(4, jsFinalised, "a", "x"), job(5, jsActive, "b", "y")};
}

using vantorly::testing::whenModal;

// WCAG 2: relative luminance of sRGB colours and their contrast ratio.
double luminance(const QColor& c) {
    // Undoes the sRGB curve for a channel from 0 to 1; dark values lie on its straight part. 0
    // stays 0 and 1 stays 1, and as the three weights add up to 1, black has luminance 0 and white
    // 1.
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The order of the arguments does not matter, since the lighter colour is always divided by the
// darker. Equal colours give 1, black and white 1.05 / 0.05 = 21; the added 0.05 also keeps the
// divisor above zero.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The application in the light (the style's own) or the dark palette, with
// the row colours the main window sets for it; back to light at the end.
struct Appearance {
    // Palette and row colours are global to the application. Create this before the Fixture, so
    // that the widgets are built with the palette under test and are gone again before it is put
    // back.
    explicit Appearance(bool dark) {
        QApplication::setPalette(dark ? vantorly::testing::DarkPalette()
                                      : QApplication::style()->standardPalette());
        SetRowColours(dark);
    }
    // Being a destructor, this also runs when a failed check returns early from the test, so a
    // dark palette does not leak into the tests after it. The row colours go back to the light set
    // that initTestCase chose.
    ~Appearance() {
        QApplication::setPalette(QApplication::style()->standardPalette());
        SetRowColours(false);
    }
};

} // namespace

// Each test builds its own Fixture, so sorting, filter and selection do not carry over. The
// settings object and its directory are shared by the whole run; the tests that store layouts
// therefore use different list names.
class tst_views_list : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Owned here, while SetConfig is handed only the bare pointer, so cleanupTestCase has to
    // withdraw it before this object is destroyed.
    std::unique_ptr<TConfig> config_;
    QStringList messages_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Layout files go to a temporary directory that is removed with the test object, so a run
        // neither reads nor changes a user's settings.
        config_ = std::make_unique<TConfig>(dir_.path() + "/", "Config.json");
        SetConfig(config_.get());
        SetRowColours(false);
        SetMessageResponder([this](const QString&, const QString& text, const QString&) {
            messages_ << text;
            return false;
        });
    }
    // The responder captures this and the registered settings belong to this object. Both are
    // global registrations, so they are taken back while the object still exists.
    void cleanupTestCase() {
        SetConfig(nullptr);
        SetMessageResponder({});
    }
    // Qt Test calls this before every test function and every data row, so the texts collected are
    // those of one case only.
    void init() { messages_.clear(); }

    void headerClicksSortAndShowPictures() {
        Fixture f;
        f.fill(sampleJobs());
        f.click(ColFault);
        // Stable: ties keep server order.
        QCOMPARE(f.order(), (std::vector<TID>{2, 4, 1, 3, 5}));
        // Ctrl adds Notes as a second key below Fault. Among the faults "a", job 4 (x) now comes
        // before job 2 (y); jobs 1, 3 and 5 (x, x, y) already stand right.
        f.click(ColNotes, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(f.order(), (std::vector<TID>{4, 2, 1, 3, 5}));
        // The first Ctrl-click adds ID as third key, ascending, and the second turns it round.
        // Only jobs 1 and 3 tie on fault and notes, so only they change places.
        f.click(ColID, Qt::LeftButton, Qt::ControlModifier);
        f.click(ColID, Qt::LeftButton, Qt::ControlModifier); // third key descending
        QCOMPARE(f.order(), (std::vector<TID>{4, 2, 3, 1, 5}));
        std::vector<int> expected(std::size_t(f.tree.ColumnCount()), -1);
        expected[ColFault] = 0;
        expected[ColNotes] = 0;
        expected[ColID] = 1;
        QCOMPARE(f.images(), expected);
        QCOMPARE(f.tree.model()->headerData(ColID, Qt::Horizontal, Qt::DecorationRole).isNull(), false);

        // Shift and Alt change nothing: a plain click keeps only that column, toggled.
        // Stable from the order the rows stand in, not from server order.
        f.click(ColFault, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
        // Fault was ascending, so the click makes it descending and drops the other keys. From 4 2
        // 3 1 5, the "b" jobs keep their order 3 1 5 and the "a" jobs follow as 4 2.
        QCOMPARE(f.order(), (std::vector<TID>{3, 1, 5, 4, 2}));
        expected.assign(expected.size(), -1);
        expected[ColFault] = 1;
        QCOMPARE(f.images(), expected);
        QCOMPARE(f.list.SortList().Count(), std::size_t(1));

        // Ctrl-click removes a key and its picture.
        f.click(ColNotes, Qt::LeftButton, Qt::ControlModifier);
        // Three Ctrl-clicks take Notes through the whole cycle: added ascending, turned to
        // descending, removed. The pictures must then be the same as before the first of them.
        f.click(ColNotes, Qt::LeftButton, Qt::ControlModifier);
        f.click(ColNotes, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(f.images(), expected);
    }

    void statusSortsByItsText() {
        Fixture f;
        f.fill(sampleJobs());
        f.click(ColStatus);
        std::vector<std::string> statuses;
        for (int i = 0; i < f.tree.NodeCount(); ++i)
            statuses.push_back(f.list.Record(i)->StatusText());
        // The order is alphabetical by the text shown, whatever order the status constants have.
        // The texts are compared rather than the IDs, because the two Active jobs look alike here.
        QCOMPARE(statuses,
                 (std::vector<std::string>{"Active", "Active", "Completed", "Finalised", "Invoiced"}));
    }

    void clicksThatDoNothing() {
        Fixture f;
        // Makes the header wider than all its columns together, so that there is empty space to
        // the right of the last one to click on.
        f.tree.resize(3200, 400);
        f.fill(sampleJobs());
        f.click(ColFault);
        const auto before = f.order();
        // Middle button on a column, and any click right of the last column.
        f.click(ColID, Qt::MiddleButton);
        QHeaderView* h = f.tree.header();
        // The last section on the screen is looked up by its visual position, because a column's
        // logical index says nothing about where it stands.
        const int last = h->logicalIndex(h->count() - 1);
        const QPoint beyond(h->sectionViewportPosition(last) + h->sectionSize(last) + 20, h->height() / 2);
        // Guards the test itself: a point outside the viewport would miss the header, and the two
        // clicks below would then prove nothing.
        QVERIFY(beyond.x() < h->viewport()->width());
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, beyond);
        QTest::mouseClick(h->viewport(), Qt::RightButton, Qt::NoModifier, beyond);
        QCOMPARE(f.order(), before);
        QCOMPARE(f.list.SortList().Count(), std::size_t(1));
        QCOMPARE(f.list.SortList()[0].State(), std::uint8_t(1));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // With no row or a single one there is nothing to reorder, yet each click must still step the
    // sort state. The state also outlives the second fill: the first click gives picture 0, the
    // next one picture 1.
    void shortListsChangeStateButDoNotMove() {
        Fixture f;
        f.fill({});
        f.click(ColID);
        QCOMPARE(f.tree.ColumnImageIndex(ColID), 0);
        f.fill({job(9, jsActive)});
        f.click(ColID);
        QCOMPARE(f.tree.ColumnImageIndex(ColID), 1);
        QCOMPARE(f.order(), (std::vector<TID>{9}));
    }

    // Filling does not apply the sort again. After two clicks the list stands descending; the
    // reload brings back 1 to 5 as delivered, while the header still shows the descending picture.
    void reloadKeepsServerOrderAndPictures() {
        Fixture f;
        f.fill(sampleJobs());
        f.click(ColID);
        f.click(ColID);
        QCOMPARE(f.order(), (std::vector<TID>{5, 4, 3, 2, 1}));
        f.fill(sampleJobs());
        QCOMPARE(f.order(), (std::vector<TID>{1, 2, 3, 4, 5}));
        QCOMPARE(f.tree.ColumnImageIndex(ColID), 1);
    }

    void rightClickOpensChooserUnderTheColumn() {
        Fixture f;
        f.fill(sampleJobs());
        QPoint shownAt;
        QSize size;
        bool sawChooser = false, frameless = false;
        // The handler must be set up before the click, because the click returns only once the
        // dialog has closed. Position and size are read while the dialog is still open, and
        // pressing Cancel is what lets the test go on.
        whenModal<QWidget>([&](QWidget* w) {
            sawChooser = qobject_cast<TColChooser*>(w) != nullptr;
            shownAt = w->pos();
            size = w->size();
            frameless = w->windowFlags() & Qt::FramelessWindowHint;
            w->findChild<QPushButton*>("btn_Cancel")->click();
        });
        f.click(ColFault, Qt::RightButton);
        QVERIFY(sawChooser);
        QCOMPARE(size, QSize(TColChooser::DialogWidth, TColChooser::DialogHeight));
        QVERIFY(frameless);
        QHeaderView* h = f.tree.header();
        const QPoint under = h->mapToGlobal(QPoint(h->sectionViewportPosition(ColFault), h->height()));
        QCOMPARE(shownAt, TColChooser::Placement(&f.tree, ColFault));
        // Directly under the column is expected only where the dialog has room to the right. On a
        // narrower screen the comparison with Placement above is the one that counts.
        if (under.x() + 300 <= QGuiApplication::primaryScreen()->geometry().width()) QCOMPARE(shownAt, under);
        QVERIFY(f.list.SortList().Empty());
    }

    // The list starts 200 pixels from the right edge and Notes is moved to its front, so a dialog
    // placed under Notes would run off the screen. On a screen 1920 wide it is moved left from
    // about 1720 to 1622.
    void chooserPlacementStaysOnScreen() {
        Fixture f;
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        f.tree.move(screenWidth - 200, 0);
        f.tree.header()->moveSection(f.tree.header()->visualIndex(ColNotes), 0);
        QCOMPARE(TColChooser::Placement(&f.tree, ColNotes).x(), screenWidth - 298);
    }

    void chooserSelections_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("visibleAfter");
        // The test hides Notes first, so all - 1 columns start checked. Inverting that leaves just
        // Notes, hence 1; none and then invert gives all; Cancel leaves the all - 1 columns as
        // they were.
        const int all = int(TJobsForm::JobColumns().size());
        QTest::newRow("none, ok") << QStringList{"sbtn_SelectNone"} << "btn_Ok" << 0;
        QTest::newRow("none, invert, ok")
            << QStringList{"sbtn_SelectNone", "sbtn_SelectInvert"} << "btn_Ok" << all;
        QTest::newRow("none, cancel") << QStringList{"sbtn_SelectNone"} << "btn_Cancel" << all - 1;
        QTest::newRow("all, ok") << QStringList{"sbtn_SelectAll"} << "btn_Ok" << all;
        QTest::newRow("invert, ok: only the hidden one") << QStringList{"sbtn_SelectInvert"} << "btn_Ok" << 1;
    }
    void chooserSelections() {
        QFETCH(QStringList, buttons);
        QFETCH(QString, close);
        QFETCH(int, visibleAfter);
        Fixture f;
        f.fill(sampleJobs());
        f.tree.SetColumnVisible(ColNotes, false);
        int result = -1;
        int entries = -1;
        QString notesText;
        // Starting values that no correct run produces: if the handler never ran, the comparisons
        // after the dialog would fail instead of passing by chance.
        Qt::CheckState notesState = Qt::PartiallyChecked, idState = Qt::PartiallyChecked;
        whenModal<QWidget>([&](QWidget* w) {
            // The items stand in the order of the column indices, so a column's index also finds
            // its entry in the check list.
            auto* box = w->findChild<QListWidget*>("CheckListBox1");
            entries = box->count();
            notesText = box->item(ColNotes)->text();
            notesState = box->item(ColNotes)->checkState();
            idState = box->item(ColID)->checkState();
            for (const QString& b : buttons)
                w->findChild<QPushButton*>(b)->click();
            w->findChild<QPushButton*>(close)->click();
        });
        result = TColChooser::Execute(&f.tree, ColFault);
        QCOMPARE(entries, f.tree.ColumnCount());
        QCOMPARE(notesText, QString("Notes"));
        QCOMPARE(notesState, Qt::Unchecked);
        QCOMPARE(idState, Qt::Checked);
        int visible = 0;
        for (int i = 0; i < f.tree.ColumnCount(); ++i)
            visible += f.tree.IsColumnVisible(i);
        QCOMPARE(visible, visibleAfter);
        QCOMPARE(result, close == "btn_Ok" ? int(mrOk) : int(mrCancel));
    }

    // Every box is unchecked before Escape is pressed, so the column is still visible afterwards
    // only if the dialog applies its changes on OK and not at each tick.
    void chooserEscapeCancels() {
        Fixture f;
        whenModal<QWidget>([](QWidget* w) {
            w->findChild<QPushButton*>("sbtn_SelectNone")->click();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QCOMPARE(TColChooser::Execute(&f.tree, 0), int(mrCancel));
        QVERIFY(f.tree.IsColumnVisible(0));
    }

    void layoutComesBackAfterRestart() {
        int notesWidth = 0;
        {
            Fixture f;
            notesWidth = f.tree.ColumnWidth(ColNotes); // as designed, for this font
            f.fill(sampleJobs());
            f.tree.SetColumnVisible(ColNotes, false);
            // moveSection takes visual positions, so the logical column is translated first. Fault
            // goes from place 2 to place 0 and pushes ID from 0 to 1, which is what the second
            // list is checked for.
            f.tree.header()->moveSection(f.tree.header()->visualIndex(ColFault), 0);
            f.tree.header()->resizeSection(ColStatus, 133);
            f.click(ColID); // a sort picture that must not be stored
            config_->SaveLayout(f.tree, "vstTest");
        }
        Fixture g;
        // Shows that a new list starts with the designed layout, so the hidden column found after
        // LoadLayout can only have come from the file. The first list is already destroyed here,
        // as after a restart.
        QVERIFY(g.tree.IsColumnVisible(ColNotes));
        config_->LoadLayout(g.tree, "vstTest");
        QVERIFY(!g.tree.IsColumnVisible(ColNotes));
        QCOMPARE(g.tree.ColumnPosition(ColFault), 0);
        QCOMPARE(g.tree.ColumnPosition(ColID), 1);
        QCOMPARE(g.tree.ColumnWidth(ColStatus), 133);
        QCOMPARE(g.tree.ColumnImageIndex(ColID), -1);
        // A hidden column keeps its width for when it is shown again.
        g.tree.SetColumnVisible(ColNotes, true);
        QCOMPARE(g.tree.ColumnWidth(ColNotes), notesWidth);
    }

    void storedColumnSetReplacesTheDesignedOne() {
        // A stored set with one column more than the table, and other header
        // texts: kept as stored; the unknown column shows "Fix Me".
        TListLayout stored;
        stored.columns = {
            {"Number", 60, 0, true, -1}, {"State", 70, 1, true, -1}, {"Extra", 40, 2, true, -1}};
        // Columns 3 to 20 bring the set to 21. Each has a position equal to its index and a fixed
        // width of 50, so any scaling on loading would show.
        for (int i = 3; i < 21; ++i)
            stored.columns.push_back({QString("c%1").arg(i), 50, i, true, -1});
        // Written to the very path LoadLayout uses for this list name, without going through
        // SaveLayout. The file is closed before loading so that its content has reached the disk.
        QFile file(config_->layoutFilePath("vstStored"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(EncodeListLayout(stored));
        file.close();
        Fixture f;
        config_->LoadLayout(f.tree, "vstStored");
        QCOMPARE(f.tree.ColumnCount(), 21);
        // The user's widths: not scaled like designed ones.
        for (int i = 0; i < 21; ++i)
            QCOMPARE(f.tree.ColumnWidth(i), stored.columns[std::size_t(i)].width);
        QCOMPARE(f.tree.model()->headerData(0, Qt::Horizontal).toString(), QString("Number"));
        f.fill(sampleJobs());
        // Cells are filled by column index and not by header text: column 0 is now called "Number"
        // but still shows the job's ID. Index 20 has no column in the table, which ends at 19.
        QCOMPARE(f.tree.model()->index(0, 0).data().toString(), QString("1"));
        QCOMPARE(f.tree.model()->index(0, 20).data().toString(), QString("Fix Me"));
    }

    void designedWidthsHoldTheirContent() {
        // Widths designed for a smaller font hold their texts in the list's
        // font: the longest status and a time stamp, with the cell's margins.
        Fixture f;
        QFont painted = f.tree.font();
        // Text drawn without shaping can have another width than shaped text, for instance through
        // kerning. The wider of the two measurements is taken, plus the cell margin on both sides.
        painted.setStyleStrategy(QFont::StyleStrategy(painted.styleStrategy() | QFont::PreferNoShaping));
        auto needs = [&](const QString& text) {
            return std::max(QFontMetrics(f.tree.font()).horizontalAdvance(text),
                            QFontMetrics(painted).horizontalAdvance(text)) +
                   2 * TVirtualList::CellTextMargin;
        };
        QVERIFY2(needs("Completed") <= f.tree.ColumnWidth(ColStatus),
                 qPrintable(QString("%1 > %2").arg(needs("Completed")).arg(f.tree.ColumnWidth(ColStatus))));
        // The whole part counts days from 30 December 1899, and 46378 falls on 22 December 2026.
        // The fraction is the time of day: 0.3714125 of 86400 seconds is about 32090 seconds, or
        // 08:54:50.
        const QString stamp = QString::fromStdString(StampText(TDateTime{46378.3714125}));
        QCOMPARE(stamp, QString("2026-12-22 08:54:50"));
        for (const int column : {13, 15, 16, 17, 18}) // created, edited, logged, started, completed
            QVERIFY2(needs(stamp) <= f.tree.ColumnWidth(column),
                     qPrintable(QString("%1: %2 > %3")
                                    .arg(f.tree.ColumnText(column))
                                    .arg(needs(stamp))
                                    .arg(f.tree.ColumnWidth(column))));
        // Never narrower than designed.
        const auto designed = TJobsForm::JobColumns();
        // A designed width of 0 or less means that the column takes the default width, so that is
        // its lower limit here.
        for (int i = 0; i < f.tree.ColumnCount(); ++i)
            QVERIFY(f.tree.ColumnWidth(i) >= (designed[std::size_t(i)].width > 0
                                                  ? designed[std::size_t(i)].width
                                                  : TVirtualList::DefaultColumnWidth));
    }

    // The rows go from bytes that are no JSON at all to a properly encoded layout with no columns.
    // That last one can be read, but it would leave the list without a single column.
    void foreignOrCorruptLayoutIsIgnored_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n....", 12);
        QTest::newRow("other json") << QByteArray("{\"LastUser\":\"x\"}");
        QTest::newRow("empty") << QByteArray();
        TListLayout none;
        QTest::newRow("no columns") << EncodeListLayout(none);
    }
    void foreignOrCorruptLayoutIsIgnored() {
        QFETCH(QByteArray, content);
        QFile file(config_->layoutFilePath("vstBroken"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Fixture f;
        // The layout is taken before loading and compared as a whole, so even a partly applied
        // file would be noticed. Opening for writing only truncates the file, so nothing of the
        // previous data row is left in it.
        const TListLayout designed = f.tree.Layout();
        config_->LoadLayout(f.tree, "vstBroken");
        QCOMPARE(f.tree.Layout(), designed);
    }

    void filterRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<TID>>("visible");
        // Search text of a job: notes, creator, created, editor, edited, fault, solution.
        QTest::newRow("empty shows all") << "" << std::vector<TID>{1, 2, 3, 4};
        QTest::newRow("lower case finds mixed case") << "printer" << std::vector<TID>{1};
        // The fields are joined with no separator, so a search can match across the end of one and
        // the start of the next: "Printer jammed" and "Mary" together contain JAMMEDMARY.
        QTest::newRow("across two fields") << "JAMMEDMARY" << std::vector<TID>{1};
        QTest::newRow("accent matches itself") << "café" << std::vector<TID>{2};
        // Upper-casing touches ASCII letters only. The notes "café" become "CAFé", and so does the
        // same text typed; a typed "CAFÉ" keeps its capital accent and does not match.
        QTest::newRow("accent other case does not") << "CAFÉ" << std::vector<TID>{};
        QTest::newRow("unsearched field") << "SMITH" << std::vector<TID>{};
        QTest::newRow("nothing") << "zzz" << std::vector<TID>{};
    }
    void filterRules() {
        QFETCH(QString, typed);
        QFETCH(std::vector<TID>, visible);
        Fixture f;
        TOrmJobObjArray jobs = {job(1, jsActive, "Mary", "Printer jammed"), job(2, jsActive, "", "café"),
                                job(3, jsActive), job(4, jsActive)};
        jobs[0].CreatedBy = "Mary"; // notes then creator: "...JAMMEDMARY..."
        jobs[3].Surname = "Smith";
        f.fill(jobs);
        // The caller passes the filter text already in upper case; the list does the same for the
        // record's side only. The node count checked below stays 4, since filtering hides rows
        // without removing nodes.
        f.list.ApplyFilter(AsciiUpper(typed.toStdString()));
        QCOMPARE(f.visibleOrder(), visible);
        QCOMPARE(f.tree.NodeCount(), 4);
    }

    // SelectNode takes a node index, so 2 is job 3, whose notes are "x". The filter hides it, but
    // its node stays selected, and the view marks row 2 again once the filter is gone.
    void filterKeepsSelectionOfHiddenRow() {
        Fixture f;
        f.fill(sampleJobs());
        f.tree.SelectNode(2);
        f.list.ApplyFilter("Y"); // notes "y": jobs 2 and 5
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{2, 5}));
        QCOMPARE(f.list.SelectedID(), TID(3));
        f.list.ApplyFilter("");
        QCOMPARE(f.tree.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(f.tree.selectionModel()->selectedRows()[0].row(), 2);
    }

    // Rows the filter hides have no row in the view, yet a click replaces
    // the whole selection: jobs 2 (shown) and 3 (hidden by "Y", which shows
    // 2 and 5) are selected and 2 is focused before each action.
    void selectionWithHiddenRows_data() {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("action"); // "", "click", "ctrl", "shift", "right" or "ctrl+a"
        QTest::addColumn<TID>("on");         // the job clicked
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("reported"); // a change of the selection was reported
        QTest::newRow("filter only: the hidden row stays")
            << true << "" << TID(0) << QList<int>{2, 3} << false;
        QTest::newRow("click on another row: that row alone")
            << true << "click" << TID(5) << QList<int>{5} << true;
        // The rows shown look the same before and after, yet hidden job 3 loses its selection.
        // That is a change, so it has to be reported.
        QTest::newRow("click on the selected row shown: that row alone")
            << true << "click" << TID(2) << QList<int>{2} << true;
        QTest::newRow("right click on an unselected row: that row alone")
            << true << "right" << TID(5) << QList<int>{5} << true;
        QTest::newRow("right click on a selected row keeps the selection")
            << true << "right" << TID(2) << QList<int>{2, 3} << false;
        QTest::newRow("Ctrl-click adds, hidden kept")
            << true << "ctrl" << TID(5) << QList<int>{2, 3, 5} << true;
        // Job 2 is taken out, and what remains selected is a row that cannot be seen.
        QTest::newRow("Ctrl-click removes, hidden kept") << true << "ctrl" << TID(2) << QList<int>{3} << true;
        // The range runs from the focused job 2 to job 5. Jobs 3 and 4 lie inside it but are
        // hidden, so they are left out, and job 3 loses the selection it had.
        QTest::newRow("Shift-click: the rows shown of the range")
            << true << "shift" << TID(5) << QList<int>{2, 5} << true;
        QTest::newRow("Ctrl+A: every row shown") << true << "ctrl+a" << TID(0) << QList<int>{2, 5} << true;
        QTest::newRow("single selection: click on another row")
            << false << "click" << TID(5) << QList<int>{5} << true;
    }
    void selectionWithHiddenRows() {
        QFETCH(bool, multi);
        QFETCH(QString, action);
        QFETCH(TID, on);
        QFETCH(QList<int>, selected);
        QFETCH(bool, reported);
        Fixture f;
        if (multi) f.tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        f.fill(sampleJobs());
        // The focused row is where a Shift-click starts its range, so it is set apart from the
        // selection. With single selection only job 3 is selected, which the filter then hides.
        f.tree.SetFocusedNode(f.list.FindNode(2));
        if (multi) f.tree.SelectNode(f.list.FindNode(2));
        f.tree.SelectNode(f.list.FindNode(3));
        f.list.ApplyFilter("Y");
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{2, 5}));
        // Created after the setup, so that selecting the two jobs is not counted and only the
        // action under test is.
        QSignalSpy changes(&f.tree, &TVirtualList::Change);
        // The row is looked up after filtering, because hiding rows renumbers those below. Cases
        // with no job to click have 0 here and never use the point.
        const QPoint at =
            on ? f.tree.visualRect(f.tree.model()->index(f.tree.RowOfNode(f.list.FindNode(on)), 0)).center()
               : QPoint();
        if (action == "click") QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (action == "ctrl") QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        if (action == "shift") QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
        if (action == "right") QTest::mouseClick(f.tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
        if (action == "ctrl+a") QTest::keyClick(&f.tree, Qt::Key_A, Qt::ControlModifier);
        // Reads the flags of the nodes and not the view's selection model, which knows nothing of
        // rows that are hidden.
        auto selectedIDs = [&] {
            QList<int> ids;
            for (int i = 0; i < f.tree.NodeCount(); ++i)
                if (f.tree.NodeAt(i).selected) ids << int(f.list.Record(i)->ID);
            return ids;
        };
        QCOMPARE(selectedIDs(), selected);
        QCOMPARE(f.tree.SelectedCount(), int(selected.size()));
        // With several rows selected, SelectedID gives the first in node order, hidden or not:
        // with jobs 2 and 3 selected it is 2.
        QCOMPARE(f.list.SelectedID(), TID(selected.first()));
        QCOMPARE(!changes.isEmpty(), reported);
        if (reported) QCOMPARE(changes.last()[0].toInt() >= 0, true);
        // With every row shown again the view paints exactly that selection.
        f.list.ApplyFilter("");
        QList<int> painted;
        for (const QModelIndex& index : f.tree.selectionModel()->selectedRows())
            painted << int(f.list.Record(f.tree.NodeOfRow(index.row()))->ID);
        // The selection model does not promise its rows in any order, while the expected IDs are
        // listed in rising order.
        std::sort(painted.begin(), painted.end());
        QCOMPARE(painted, selected);
    }

    void selectionFollowsItsRecordThroughSortAndFilter() {
        // The rows move under the view (sorted, hidden, shown again): the
        // selected and the current row stay those of the record.
        Fixture f;
        f.fill(sampleJobs());
        const QRect row2 = f.tree.visualRect(f.tree.model()->index(2, 0));
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
        QCOMPARE(f.list.SelectedID(), TID(3));
        // Gives 0 for an index without a record, which no sample job has as its ID.
        auto shown = [&](const QModelIndex& index) -> TID {
            const int node = f.tree.NodeOfRow(index.row());
            return index.isValid() && node >= 0 ? f.list.Record(node)->ID : 0;
        };
        // Exactly one selected row gives its ID. Otherwise the result is the negated count, so
        // none gives 0 and two give -2, neither of which can be taken for a job.
        auto shownSelection = [&] {
            const QModelIndexList rows = f.tree.selectionModel()->selectedRows();
            return rows.size() == 1 ? shown(rows[0]) : TID(-rows.size());
        };
        f.click(ColID);
        f.click(ColID); // descending
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{5, 4, 3, 2, 1}));
        QCOMPARE(shownSelection(), TID(3));
        QCOMPARE(shown(f.tree.currentIndex()), TID(3));
        f.list.ApplyFilter("Y"); // notes "y": jobs 5 and 2
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{5, 2}));
        QCOMPARE(shownSelection(), TID(0));
        QVERIFY(!f.tree.currentIndex().isValid());
        // Sorting moves the hidden nodes as well, so the selected job 3 changes its place while it
        // is out of view. Only once the filter is cleared can the view show that the selection
        // went with it.
        f.click(ColFault); // stable from 5 4 3 2 1: "a" 4 2, then "b" 5 3 1
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{2, 5}));
        f.list.ApplyFilter("");
        QCOMPARE(f.visibleOrder(), (std::vector<TID>{4, 2, 5, 3, 1}));
        QCOMPARE(shownSelection(), TID(3));
        QCOMPARE(shown(f.tree.currentIndex()), TID(3));
        QCOMPARE(f.list.Record(f.tree.FocusedNode())->ID, TID(3));
        // A click on another row moves both.
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          f.tree.visualRect(f.tree.model()->index(4, 0)).center());
        QCOMPARE(f.list.SelectedID(), TID(1));
        QCOMPARE(f.tree.SelectedCount(), 1);
        QCOMPARE(shown(f.tree.currentIndex()), TID(1));
    }

    void longTextIsCutInsideItsCell() {
        Fixture f;
        f.fill({job(1, jsActive), job(2, jsActive, std::string(300, 'W'))});
        QApplication::processEvents();
        const QImage img = f.tree.viewport()->grab().toImage();
        const QRect cell = f.tree.visualRect(f.tree.model()->index(1, ColFault));
        // The background is taken one pixel inside the cell, left of where the text begins. No row
        // colours are set in this test, so it holds for the neighbouring cell too.
        const QColor base = img.pixelColor(cell.left() + 1, cell.center().y());
        // Counts the pixels from x0 up to but not including x1 that differ from the background.
        // The last pixel line of the cell is left out because the grid line is drawn there and
        // would count as text.
        auto inked = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x < x1; ++x)
                for (int y = cell.top(); y < cell.bottom(); ++y)
                    n += img.pixelColor(x, y) != base;
            return n;
        };
        const int m = TVirtualList::CellTextMargin;
        QVERIFY(inked(cell.left() + m, cell.left() + m + 20) > 0);   // the text
        QVERIFY(inked(cell.right() - m - 12, cell.right() - m) > 0); // the ellipsis
        QCOMPARE(inked(cell.right() - m, cell.right()), 0);          // the margin
        QCOMPARE(inked(cell.right() + 1, cell.right() + 1 + m), 0);  // the next cell
        // The ellipsis stands apart from the cut text: a blank column between.
        int blank = 0;
        // Looks at the strip of the ellipsis one pixel column at a time. At least one column
        // without any ink must be in it, or the dots would run into the last letter.
        for (int x = cell.right() - m - 12; x < cell.right() - m; ++x)
            blank += inked(x, x + 1) == 0;
        QVERIFY(blank > 0);
    }

    void restoreSelection_data() {
        QTest::addColumn<TID>("remembered");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<TID>("selected");
        QTest::addColumn<TID>("rememberedAfter");
        QTest::addColumn<TID>("currentAfter");
        // current starts at 77 in every case.
        QTest::newRow("remembered listed") << TID(3) << "" << TID(3) << TID(3) << TID(3);
        QTest::newRow("remembered hidden by filter is selected")
            << TID(3) << "PP" << TID(3) << TID(3) << TID(3);
        // Nothing is selected in place of a record that is gone, and neither value is touched: 42
        // stays remembered and current keeps its 77.
        QTest::newRow("remembered gone") << TID(42) << "" << TID(0) << TID(42) << TID(77);
        // A remembered 0 means there is none. The first row the filter shows is then taken and
        // written to both values.
        QTest::newRow("none: first visible") << TID(0) << "" << TID(1) << TID(1) << TID(1);
        QTest::newRow("none: first unfiltered") << TID(0) << "QQ" << TID(3) << TID(3) << TID(3);
        QTest::newRow("none and all filtered") << TID(0) << "zzz" << TID(0) << TID(0) << TID(77);
    }
    void restoreSelection() {
        QFETCH(TID, remembered);
        QFETCH(QString, filter);
        QFETCH(TID, selected);
        QFETCH(TID, rememberedAfter);
        QFETCH(TID, currentAfter);
        Fixture f;
        TOrmJobObjArray jobs = sampleJobs();
        // Job 3 is the only one whose notes hold "QQ"; all others hold "PP".
        for (TOrmJob& j : jobs)
            j.Notes = j.ID == 3 ? "QQ" : "PP";
        f.fill(jobs);
        f.list.ApplyFilter(filter.toStdString());
        QSignalSpy changes(&f.tree, &TVirtualList::Change);
        TID current = 77;
        // Both arguments are written as well as read. QFETCH made remembered a local copy, so the
        // data table itself is not altered.
        f.list.RestoreSelection(remembered, current);
        QCOMPARE(f.list.SelectedID(), selected);
        QCOMPARE(remembered, rememberedAfter);
        QCOMPARE(current, currentAfter);
        // Selecting from code reports the change like a user's selection.
        QCOMPARE(changes.size(), selected ? 1 : 0);
        if (selected) QCOMPARE(f.list.Record(f.tree.FocusedNode())->ID, selected);
    }

    void mouseSelectionAndMenus() {
        Fixture f;
        f.fill(sampleJobs());
        QSignalSpy changes(&f.tree, &TVirtualList::Change);
        QSignalSpy menus(&f.tree, &TVirtualList::GetPopupMenu);
        const QRect row3 = f.tree.visualRect(f.tree.model()->index(3, 0));
        QTest::mouseClick(f.tree.viewport(), Qt::RightButton, Qt::NoModifier, row3.center());
        QCOMPARE(f.list.SelectedID(), TID(4)); // a right click selects
        QCOMPARE(changes.size(), 1);
        // A simulated right click only presses and releases the button and brings no context menu
        // event, so the event is sent by hand. The count of one shows that the click alone did not
        // ask for a menu.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, row3.center(),
                               f.tree.viewport()->mapToGlobal(row3.center()));
        QApplication::sendEvent(f.tree.viewport(), &menu);
        QCOMPARE(menus.size(), 1);
        // Ctrl-click on the only selected row: one row stays selected.
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::ControlModifier, row3.center());
        QCOMPARE(f.tree.SelectedCount(), 1);
        // A click below the last row keeps the selection.
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(10, f.tree.viewport()->height() - 5));
        QCOMPARE(f.list.SelectedID(), TID(4));
        QSignalSpy doubles(&f.tree, &TVirtualList::NodeDblClick);
        DoubleClick(f.tree.viewport(), row3.center());
        QCOMPARE(doubles.size(), 1);
        // The signal carries a node index and not a job ID, so the record has to be looked up.
        QCOMPARE(f.list.Record(doubles[0][0].toInt())->ID, TID(4));
    }

    void rowColoursLeaveSelectedRowsAlone() {
        Fixture f;
        f.tree.onRowColour = [](void* r) {
            return TJobsForm::vstJobsBeforeCellPaint(*static_cast<TOrmJob*>(r));
        };
        // Widened so that the ID text, which is short, leaves plain background near the right
        // edge, where the colour is sampled.
        f.tree.setColumnWidth(ColID, 120);
        f.fill(sampleJobs());
        f.tree.SelectNode(0);
        QApplication::processEvents();
        const QImage img = f.tree.viewport()->grab().toImage();
        // Eight pixels in from the right at half height is clear of both the text and the grid
        // line.
        auto pixel = [&](int row) {
            const QRect r = f.tree.visualRect(f.tree.model()->index(row, ColID));
            return img.pixelColor(r.left() + r.width() - 8, r.center().y());
        };
        QCOMPARE(pixel(1), QColor(0xFF, 0x97, 0x97));  // active: red
        QCOMPARE(pixel(2), QColor(0x99, 0xD9, 0xFB));  // completed: blue
        QCOMPARE(pixel(3), QColor(0xE0, 0xE0, 0xE0));  // finalised: grey
        QVERIFY(pixel(0) != QColor(0xD9, 0xFC, 0x8F)); // invoiced, but selected
        // Grid line at the bottom of a row.
        const QRect r = f.tree.visualRect(f.tree.model()->index(1, ColID));
        QCOMPARE(img.pixelColor(r.left() + 5, r.bottom()), TVirtualList::GridLineColour);
    }

    void selectedRowStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void selectedRowStandsOut() {
        // Against every row colour and the list's background, as painted.
        QFETCH(bool, dark);
        Appearance appearance(dark);
        Fixture f;
        f.tree.onRowColour = [](void* r) {
            return TJobsForm::vstJobsBeforeCellPaint(*static_cast<TOrmJob*>(r));
        };
        f.tree.setColumnWidth(ColID, 120);
        // Job 3 has the same status as the selected job 1, so row 2 shows what row 0 would look
        // like unselected. The other rows cover the remaining row colours.
        f.fill({job(1, jsCompleted), job(2, jsActive), job(3, jsCompleted), job(4, jsInvoiced),
                job(5, jsFinalised)});
        f.tree.SelectNode(0);
        QApplication::processEvents();
        const QImage img = f.tree.viewport()->grab().toImage();
        auto cell = [&](int row) { return f.tree.visualRect(f.tree.model()->index(row, ColID)); };
        auto blank = [&](int row) { return img.pixelColor(cell(row).right() - 8, cell(row).center().y()); };
        const QColor selected = blank(0);
        QCOMPARE(blank(2), RowColourBlue); // completed, like the selected job
        std::vector<std::pair<QString, QColor>> around{{"grey", RowColourGrey},
                                                       {"green", RowColourGreen},
                                                       {"red", RowColourRed},
                                                       {"blue", RowColourBlue},
                                                       {"list", img.pixelColor(10, img.height() - 5)}};
        // The last colour was sampled near the bottom of the viewport. This makes sure the point
        // lies below the rows and really shows the list's own background.
        QCOMPARE(around.back().second, f.tree.palette().color(QPalette::Base));
        for (const auto& [name, colour] : around) {
            const double ratio = contrast(selected, colour);
            // 3:1 is the WCAG minimum for parts of an interface that are not text; the text
            // further down is held to 4.5:1.
            QVERIFY2(ratio >= 3.0, qPrintable(QString("selection %1 against %2 %3: %4")
                                                  .arg(selected.name(), name, colour.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        // The text of the selected row stays readable on it.
        double text = 0;
        // The edges of letters are blended with the background and have less contrast than their
        // cores, so the strongest pixel in the first 20 columns stands for the colour of the text.
        for (int x = cell(0).left(); x < cell(0).left() + 20; ++x)
            for (int y = cell(0).top(); y < cell(0).bottom(); ++y)
                text = std::max(text, contrast(img.pixelColor(x, y), selected));
        QVERIFY2(text >= 4.5, qPrintable(QString("selected text: %1").arg(text, 0, 'f', 2)));
    }

    void chooserCheckBoxesStandOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void chooserCheckBoxesStandOut() {
        // The box of an unchecked column, as painted, against the list.
        QFETCH(bool, dark);
        Appearance appearance(dark);
        Fixture f;
        f.tree.SetColumnVisible(ColNotes, false);
        int outline = -1;
        double strongest = 0;
        QColor background;
        QSize size;
        whenModal<QWidget>([&](QWidget* w) {
            size = w->size();
            auto* box = w->findChild<QListWidget*>("CheckListBox1");
            const QRect item = box->visualItemRect(box->item(ColNotes));
            // The picture must be taken inside the handler, while the dialog is open; pressing
            // Cancel below ends it, and the checks are made on the values kept outside.
            const QImage img = box->viewport()->grab().toImage();
            background = img.pixelColor(item.right() - 2, item.center().y());
            outline = 0;
            // Searches a square as wide as the row is high at the left end of the item, where the
            // check box is drawn. Label pixels that fall inside it would be counted as well.
            for (int x = item.left(); x < item.left() + item.height(); ++x)
                for (int y = item.top(); y <= item.bottom(); ++y) {
                    const double ratio = contrast(img.pixelColor(x, y), background);
                    strongest = std::max(strongest, ratio);
                    outline += ratio >= 3.0;
                }
            w->findChild<QPushButton*>("btn_Cancel")->click();
        });
        TColChooser::Execute(&f.tree, ColFault);
        QCOMPARE(size, QSize(TColChooser::DialogWidth, TColChooser::DialogHeight));
        QCOMPARE(background, f.tree.palette().color(QPalette::Base)); // the dialog takes the list's colour
        // Four sides of a box of some ten pixels, not a stray pixel.
        QVERIFY2(outline >= 24, qPrintable(QString("%1 pixels of 3:1 or more; strongest %2 against %3")
                                               .arg(outline)
                                               .arg(strongest, 0, 'f', 2)
                                               .arg(background.name())));
    }

    void emptyListSaysSo() {
        Fixture f;
        f.fill({});
        QApplication::processEvents();
        const QImage img = f.tree.viewport()->grab().toImage();
        // The bottom right corner serves as the background, as the message is expected at the top
        // left. More than 20 differing pixels in the 120 by 30 area there count as text.
        const QColor base = img.pixelColor(img.width() - 2, img.height() - 2);
        int inked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                inked += img.pixelColor(x, y) != base;
        QVERIFY2(inked > 20, "the empty-list text is not drawn");
    }
};

VANTORLY_GUI_TEST_MAIN(tst_views_list)
#include "tst_views_list.moc"
