// The restricted combo box, driven with real key events and input-method
// commits on the shown widget: which typed characters enter the box under
// each setting, where the comparison starts (the caret or selection start,
// not the end of the text), case forcing after the comparison, and the list
// dropping down when typing starts.
#include "GuiTest.h"

#include "uZubComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace vantorly;

namespace {

struct Window {
    QWidget w;
    TZubComboBox* box = new TZubComboBox(&w);
    explicit Window(const QStringList& entries) {
        auto* l = new QVBoxLayout(&w);
        l->addWidget(box);
        box->addItems(entries);
        box->setCurrentIndex(-1);
        w.show();
        w.activateWindow();
        box->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // Text the program puts in the box (never checked), with the caret at
    // `caret` (-1: at the end) or the characters from `caret` to `selEnd` selected.
    void start(const QString& text, int caret = -1, int selEnd = -1) {
        box->setEditText(text);
        QLineEdit* e = box->lineEdit();
        const int at = caret < 0 ? int(text.size()) : caret;
        if (selEnd > at)
            e->setSelection(at, selEnd - at);
        else
            e->setCursorPosition(at);
    }
    // Types the keys into the widget that has the focus, as the keyboard
    // would: '\b' is Backspace, '\r' is Enter, anything else its character
    // (Latin-1 at most).
    void type(const QString& keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        for (QChar c : keys) {
            if (c == u'\b')
                QTest::keyClick(target, Qt::Key_Backspace);
            else if (c == u'\r')
                QTest::keyClick(target, Qt::Key_Return);
            else if (c.unicode() < 128)
                QTest::keyClicks(target, QString(c));
            else // a Latin-1 letter key: the key code is its upper-case code
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c),
                                    Qt::NoModifier);
        }
    }
    QString text() const { return box->lineEdit()->text(); }
};

const QStringList BoxBottle{"Box", "Bottle"};

} // namespace

class tst_controls_zubcombo : public QObject {
    Q_OBJECT

private slots:
    void createdAsTheBatchDialogExpects() {
        TZubComboBox box;
        QVERIFY(box.isEditable());
        QVERIFY(!box.FixedList);
        QCOMPARE(box.FixedSense, csCaseSensitive);
        QCOMPARE(box.FixedCase, ecNormal);
        QVERIFY(box.AutoDropDown());
        QVERIFY(qobject_cast<TZubComboEdit*>(box.lineEdit()));
    }

    void typedKeys_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("fixedList");
        QTest::addColumn<int>("sense");
        QTest::addColumn<int>("charCase");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<int>("caret");  // -1: at the end
        QTest::addColumn<int>("selEnd"); // -1: no selection
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        const int cs = csCaseSensitive, ci = csCaseInSensitive;
        const int N = ecNormal, U = ecUpperCase, L = ecLowerCase;
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("B, o, t are prefixes") << BoxBottle << true << cs << N << "" << -1 << -1 << "Bot"
                                    << "Bot";
        row("z after Bo is discarded, then t goes on")
            << BoxBottle << true << cs << N << "" << -1 << -1 << "Bozt"
            << "Bot";
        row("sensitive: a lower-case b is no prefix")
            << BoxBottle << true << cs << N << "" << -1 << -1 << "bo"
            << "";
        row("insensitive: lower-case accepted as typed")
            << BoxBottle << true << ci << N << "" << -1 << -1 << "bOt"
            << "bOt";
        // The comparison uses the character as typed, the case comes after.
        row("upper + sensitive: b is tested lower-case")
            << QStringList{"Box"} << true << cs << U << "" << -1 << -1 << "b"
            << "";
        row("upper + insensitive: entered upper-case")
            << QStringList{"Box"} << true << ci << U << "" << -1 << -1 << "box"
            << "BOX";
        row("lower + insensitive: entered lower-case")
            << QStringList{"Box"} << true << ci << L << "" << -1 << -1 << "BOX"
            << "box";
        // B passes as typed and enters as b; the next candidate is "bo".
        row("lower + sensitive: the converted text takes part")
            << QStringList{"Box"} << true << cs << L << "" << -1 << -1 << "Bo"
            << "b";
        row("empty list discards every printable character")
            << QStringList{} << true << cs << N << "" << -1 << -1 << "B x"
            << "";
        row("empty list: backspace and enter still work")
            << QStringList{} << true << cs << N << "Bo" << -1 << -1 << "x\b\r"
            << "B";
        row("space is tested like any character")
            << QStringList{"Box set", "Bottle"} << true << cs << N << "" << -1 << -1 << "Bo x s"
            << "Box s";
        row("space that makes no prefix is discarded")
            << BoxBottle << true << cs << N << "" << -1 << -1 << "Bo t"
            << "Bot";
        row("caret after B: Bx is no prefix, whatever follows")
            << BoxBottle << true << cs << N << "Box" << 1 << -1 << "x"
            << "Box";
        row("caret after Bo: Bot is a prefix, inserted before x")
            << BoxBottle << true << cs << N << "Box" << 2 << -1 << "t"
            << "Botx";
        row("selection start counts, not its end") << BoxBottle << true << cs << N << "Box" << 2 << 3 << "t"
                                                   << "Bot";
        row("text set by the program is not checked")
            << BoxBottle << true << cs << N << "Zed" << -1 << -1 << "\bd"
            << "Ze";
        row("non-ASCII letters compared as they are")
            << QStringList{"\u00C4rger"} << true << ci << N << "" << -1 << -1 << "\u00E4\u00C4r"
            << "\u00C4r";
        row("non-ASCII letters keep their case")
            << QStringList{"\u00E9tui"} << true << ci << U << "" << -1 << -1 << "\u00E9t"
            << "\u00E9T";
        row("FixedList off: anything, unchanged case")
            << BoxBottle << false << cs << U << "" << -1 << -1 << "zz 9b"
            << "zz 9b";
    }
    void typedKeys() {
        QFETCH(QStringList, entries);
        QFETCH(bool, fixedList);
        QFETCH(int, sense);
        QFETCH(int, charCase);
        QFETCH(QString, startText);
        QFETCH(int, caret);
        QFETCH(int, selEnd);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        Window w(entries);
        w.box->FixedList = fixedList;
        w.box->FixedSense = TCaseSense(sense);
        w.box->FixedCase = TEditCharCase(charCase);
        w.start(startText, caret, selEnd);
        w.type(keys);
        QCOMPARE(w.text(), expected);
    }

    // A key press that carries several characters (a dead key and its
    // letter) and input-method commits: each character judged in turn, a
    // surrogate pair as one character.
    void typedTextOfSeveralCharacters() {
        Window w({"Box", "Bottle", "\U0001F600 face"});
        w.box->FixedList = true;
        QLineEdit* edit = w.box->lineEdit();
        auto press = [&](const QString& text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
            QApplication::sendEvent(QApplication::focusWidget(), &down);
        };
        auto commit = [&](const QString& text) {
            QInputMethodEvent ime;
            ime.setCommitString(text);
            QApplication::sendEvent(edit, &ime);
        };
        press("Bz");
        QCOMPARE(w.text(), QString("B"));
        press("ot");
        QCOMPARE(w.text(), QString("Bot"));
        w.start("");
        commit("Bzo");
        QCOMPARE(w.text(), QString("Bo"));
        commit("xx");
        QCOMPARE(w.text(), QString("Box"));
        w.start("");
        commit("\U0001F600 f");
        QCOMPARE(w.text(), QString("\U0001F600 f"));
        commit("\U0001F601");
        QCOMPARE(w.text(), QString("\U0001F600 f"));

        // The application's key hook sees each character first and may discard it.
        w.box->FixedList = false;
        QString seen;
        w.box->OnKeyPress = [&](char32_t& key) {
            seen += QString::fromUcs4(&key, 1);
            if (key == U'x') key = 0;
        };
        w.start("");
        w.type("axb");
        QCOMPARE(seen, QString("axb"));
        QCOMPARE(w.text(), QString("ab"));
    }

    // The batch dialog's setting: free text, and the list of entries drops
    // down with the first typed character while the keys stay with the box.
    void dropsDownWhenTypingStarts() {
        {
            Window w({"Cables", "Memory", "Audio"});
            QAbstractItemView* list = w.box->completer()->popup();
            QVERIFY(!list->isVisible());
            w.type("N");
            QTRY_VERIFY(list->isVisible());
            QCOMPARE(list->model()->rowCount(), 3); // every entry, not only matching ones
            w.type("ew");
            QCOMPARE(w.text(), QString("New"));
            QVERIFY(list->isVisible());
            list->hide();
        }
        Window off({"Cables"});
        off.box->SetAutoDropDown(false);
        off.type("C");
        const QAbstractItemView* none = off.box->completer()->popup(); // inline completion has none
        QVERIFY(!none || !none->isVisible());
        QCOMPARE(off.text(), QString("Cables")); // completed inline, as a plain combo box does
    }
};

VANTORLY_GUI_TEST_MAIN(tst_controls_zubcombo)
#include "tst_controls_zubcombo.moc"
