// The stock level box: once the user's editing finishes it shows the level
// it gives back, so that what is saved is what the user saw.
#include "GuiTest.h"

#include "uLevelSpinEdit.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace vantorly;

namespace {
// A window with the box and a second field to take the focus away.
struct Window {
    // Must stay the first member: the initializers below take its address as the parent, and it
    // deletes both fields when it is destroyed.
    QWidget w;
    TLevelSpinEdit* box = new TLevelSpinEdit(&w);
    QLineEdit* other = new QLineEdit(&w);
    Window() {
        auto* l = new QVBoxLayout(&w);
        l->addWidget(box);
        l->addWidget(other);
        w.show();
        w.activateWindow();
    }
};
} // namespace

class tst_controls_level : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row. Values are streamed in the order of the columns, and their types must match those that
    // QFETCH names.
    void shownAsGivenBackWhenEditingFinishes_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("typed");  // "<clear>" empties the box; "<none>" types nothing
        QTest::addColumn<QString>("finish"); // "leave" (focus to another field) or "enter"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // 1e3 is 1 times 10 to the third, so the box must rewrite it as 1000. This row and the
        // next differ only in how the edit ends.
        QTest::newRow("exponent, focus leaves") << 5.0 << "1e3"
                                                << "leave"
                                                << "1000" << 1000.0;
        QTest::newRow("exponent, Enter") << 5.0 << "1e3"
                                         << "enter"
                                         << "1000" << 1000.0;
        QTest::newRow("leading zeros") << 5.0 << "007"
                                       << "leave"
                                       << "7" << 7.0;
        QTest::newRow("plus sign") << 5.0 << "+4"
                                   << "leave"
                                   << "4" << 4.0;
        QTest::newRow("trailing zero of a fraction") << 5.0 << "2.50"
                                                     << "leave"
                                                     << "2.5" << 2.5;
        QTest::newRow("half-typed exponent: the level before it") << 5.0 << "1e"
                                                                  << "leave"
                                                                  << "1" << 1.0;
        // The stored value decides what an emptied box means: over 5 it gives 0, while over NaN in
        // the next row it stays empty and gives NaN.
        QTest::newRow("emptied: 0") << 5.0 << "<clear>"
                                    << "leave"
                                    << "0" << 0.0;
        QTest::newRow("emptied, not a number: stays empty") << nan << "<clear>"
                                                            << "leave"
                                                            << "" << nan;
        // Focus comes and goes without a key, which must neither round nor reformat the stored
        // 2.7.
        QTest::newRow("untouched fraction") << 2.7 << "<none>"
                                            << "leave"
                                            << "2.7" << 2.7;
        QTest::newRow("typed as it shows") << 5.0 << "12"
                                           << "enter"
                                           << "12" << 12.0;
    }
    void shownAsGivenBackWhenEditingFinishes() {
        QFETCH(double, stored);
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, shown);
        // When shown is not empty it is also parsed back. A failed parse counts as -1, a level no
        // row expects, so it cannot pass unnoticed.
        QFETCH(double, value);
        Window win;
        QVERIFY(QTest::qWaitForWindowActive(&win.w)); // the focus can leave the box
        win.box->SetValue(stored);
        win.box->setFocus(Qt::TabFocusReason);
        if (typed != "<none>") {
            // With everything selected, the first key replaces the stored text: 007 typed over 5
            // starts from an empty box instead of being added to the 5.
            win.box->selectAll();
            if (typed == "<clear>")
                QTest::keyClick(win.box, Qt::Key_Delete);
            else
                QTest::keyClicks(win.box, typed);
        }
        // Enter is sent to the box without moving the focus, so the two branches test separate
        // ways of ending the edit.
        if (finish == "enter")
            QTest::keyClick(win.box, Qt::Key_Return);
        else
            win.other->setFocus(Qt::TabFocusReason);
        // Lets events still queued by the key or focus change be handled before the text and level
        // are read.
        QCoreApplication::processEvents();
        QCOMPARE(win.box->text(), shown);
        // NaN does not equal even itself, so that row is checked by kind and not by comparison.
        if (std::isnan(value))
            QVERIFY(std::isnan(win.box->Value()));
        else
            QCOMPARE(win.box->Value(), value);
        // What it shows reads back as the level it gives.
        if (!shown.isEmpty()) QCOMPARE(TLevelSpinEdit::ParseLevel(shown).value_or(-1), win.box->Value());
    }
};

VANTORLY_GUI_TEST_MAIN(tst_controls_level)
#include "tst_controls_level.moc"
