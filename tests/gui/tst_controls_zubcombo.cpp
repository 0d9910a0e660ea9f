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
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QDialog>
#include <QWindow>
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

// The list that drops down while typing.
QAbstractItemView* dropDown(TZubComboBox* box) { return box->DropDownList(); }

// Keys as the platform delivers them: to the window that has the keyboard,
// which is the dropped-down list once it shows.
void platformKeys(QWidget* w, const QString& keys) {
    for (QChar c : keys) {
        QWindow* target = QApplication::activePopupWidget()
                              ? QApplication::activePopupWidget()->windowHandle()
                              : w->window()->windowHandle();
        if (c == u'\b')
            QTest::keyClick(target, Qt::Key_Backspace);
        else if (c == u'\r')
            QTest::keyClick(target, Qt::Key_Return);
        else if (c == u'\x1b')
            QTest::keyClick(target, Qt::Key_Escape);
        else if (c == u'v')
            QTest::keyClick(target, Qt::Key_Down);
        else if (c == u'^')
            QTest::keyClick(target, Qt::Key_Up);
        else
            QTest::keyClick(target, Qt::Key(c.toUpper().unicode()), Qt::NoModifier);
        QCoreApplication::processEvents();
    }
}

QString currentEntry(const QAbstractItemView* list) {
    return list->currentIndex().isValid() ? list->currentIndex().data().toString() : QStringLiteral("<none>");
}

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
            QAbstractItemView* list = dropDown(w.box);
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

    // While the list is down the keys go to it first, as the platform hands
    // them to the window on top: characters and Backspace still edit the
    // box, the list follows with the first entry that begins with the text
    // (letter case ignored) and shows every entry all along; no entry, no
    // highlighted row; empty text puts the list away.
    void dropDownFollowsTheText() {
        Window w({"[Clear Field]", "Cables", "Memory", "Audio", "Memo pad", "memo"});
        QAbstractItemView* list = dropDown(w.box);
        struct Step {
            const char* keys;
            const char* text;
            bool shown;
            const char* current;
        };
        for (const Step& s : {Step{"m", "m", true, "Memory"}, Step{"emo", "memo", true, "Memory"},
                              Step{" ", "memo ", true, "Memo pad"}, Step{"x", "memo x", true, "<none>"},
                              Step{"y", "memo xy", true, "<none>"}, Step{"\b\b", "memo ", true, "Memo pad"},
                              Step{"\b", "memo", true, "Memory"}, Step{"\b\b\b\b", "", false, ""},
                              Step{"a", "a", true, "Audio"}, Step{"q", "aq", true, "<none>"},
                              Step{"\b", "a", true, "Audio"}}) {
            platformKeys(&w.w, QString::fromLatin1(s.keys));
            QCOMPARE(w.text(), QString::fromLatin1(s.text));
            QCOMPARE(list->isVisible(), s.shown);
            if (s.shown) {
                QCOMPARE(list->model()->rowCount(), 6);
                QCOMPARE(currentEntry(list), QString::fromLatin1(s.current));
            }
        }
        // An input method's text while the list is down, as the platform
        // hands it to the list: it enters the box once.
        QVERIFY(list->isVisible());
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("m"));
        QApplication::sendEvent(list, &ime);
        QCOMPARE(w.text(), QString("am"));
        QCOMPARE(currentEntry(list), QString("<none>"));
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty()); // no search of the list's own
        list->hide();
    }

    // Choosing from the dropped-down list: Down and Up move through it and
    // put the entry in the box, Enter takes the entry (the box's current
    // item) and closes the list without reaching the dialog, Escape only
    // closes the list, a click takes the clicked entry. Text set by the
    // program does not drop the list down.
    void choosingFromTheDroppedDownList() {
        QDialog dialog;
        auto* box = new TZubComboBox(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(box);
        box->addItems({"Cables", "Memory", "Memo pad", "Audio"});
        box->setCurrentIndex(-1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        box->setFocus();
        QAbstractItemView* list = dropDown(box);
        QSignalSpy accepted(&dialog, &QDialog::accepted), rejected(&dialog, &QDialog::rejected);
        QSignalSpy finished(box->lineEdit(), &QLineEdit::editingFinished);

        box->setEditText(QStringLiteral("Memo"));
        QVERIFY(!list->isVisible());
        box->lineEdit()->selectAll();
        platformKeys(box, "me");
        QVERIFY(list->isVisible());
        QCOMPARE(currentEntry(list), QString("Memory"));
        QCOMPARE(finished.count(), 0); // the list showing does not end the edit
        // Enter on the highlighted entry takes it, though the box holds the typed text.
        QCOMPARE(box->lineEdit()->text(), QString("me"));
        platformKeys(box, "\r");
        QVERIFY(!list->isVisible());
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(box->lineEdit()->text(), QString("Memory"));
        box->lineEdit()->selectAll();
        platformKeys(box, "me");
        QCOMPARE(currentEntry(list), QString("Memory"));
        platformKeys(box, "v");
        QCOMPARE(box->lineEdit()->text(), QString("Memory"));
        platformKeys(box, "v");
        QCOMPARE(currentEntry(list), QString("Memo pad"));
        QCOMPARE(box->lineEdit()->text(), QString("Memo pad"));
        platformKeys(box, "^");
        QCOMPARE(box->lineEdit()->text(), QString("Memory"));
        platformKeys(box, "v\r");
        QVERIFY(!list->isVisible());
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(box->currentText(), QString("Memo pad"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(accepted.count(), 0);

        box->lineEdit()->selectAll();
        platformKeys(box, "au\x1b");
        QVERIFY(!list->isVisible());
        QCOMPARE(box->lineEdit()->text(), QString("au"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(rejected.count(), 0);
        QVERIFY(box->lineEdit()->hasFocus());

        platformKeys(box, "\bc");
        QVERIFY(list->isVisible());
        QCOMPARE(currentEntry(list), QString("<none>"));
        const QModelIndex audio = list->model()->index(3, 0);
        list->scrollTo(audio);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(audio).center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->currentIndex(), 3);
        QCOMPARE(box->lineEdit()->text(), QString("Audio"));
        QVERIFY(dialog.isVisible());
    }

    // What the box compares typed text with is always the list as it is
    // now: entries added, changed, removed, the list cleared or replaced by
    // another model between two keys.
    void theListAsItIsNow() {
        Window w({"Box"});
        w.box->FixedList = true;
        w.start("");
        w.type("Bz");
        QCOMPARE(w.text(), QString("B"));
        w.box->addItem(QStringLiteral("Bzz"));
        w.type("z");
        QCOMPARE(w.text(), QString("Bz"));
        w.box->setItemText(1, QStringLiteral("Bq"));
        w.type("z");
        QCOMPARE(w.text(), QString("Bz")); // no entry begins with Bzz now
        w.start("B");
        w.type("q");
        QCOMPARE(w.text(), QString("Bq"));
        w.box->removeItem(1);
        w.start("B");
        w.type("q");
        QCOMPARE(w.text(), QString("B"));
        w.box->clear();
        w.start("");
        w.type("B");
        QCOMPARE(w.text(), QString(""));
        QStandardItemModel other;
        other.appendRow(new QStandardItem(QStringLiteral("Cable")));
        w.box->setModel(&other);
        w.start("");
        w.type("CaB");
        QCOMPARE(w.text(), QString("Ca"));
        dropDown(w.box)->hide();

        // The dropped-down list too.
        Window d({"Alpha", "Beta"});
        QAbstractItemView* list = dropDown(d.box);
        d.type("b");
        QCOMPARE(currentEntry(list), QString("Beta"));
        d.box->clear();
        d.box->addItems({"Bolt", "Bar"});
        d.start("");
        d.type("ba");
        QVERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(currentEntry(list), QString("Bar"));
        list->hide();
    }
};

VANTORLY_GUI_TEST_MAIN(tst_controls_zubcombo)
#include "tst_controls_zubcombo.moc"
