// The currency edit box: how it shows amounts, how it reads typed text, and
// that a value given to it comes back exactly while the user leaves it alone.
#include "GuiTest.h"

#include "uCurrencyEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <limits>

using namespace vantorly;
using vantorly::testing::MessageRecorder;

// Lets a test table hold an optional amount as a column, as parseAmount_data does. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Raw amounts count ten-thousandths: 123456 is 12.3456, and this limit is 922337203685477.5807.
constexpr qint64 MaxRaw = std::numeric_limits<qint64>::max();
constexpr qint64 MinRaw = std::numeric_limits<qint64>::min();
// The French group separator, spelled as an escape because it looks like an ordinary space in an
// editor.
const QString NarrowNbsp = QStringLiteral("\u202F");

// The least a binding needs: a record with one Currency member to point at.
struct Record {
    Currency Price;
};

// A window with the box and a second field to take the focus away.
struct Window {
    // Declared first because the two fields below take its address as their parent. It also
    // deletes them, so they are plain pointers.
    QWidget w;
    TJCurrencyEdit* box = new TJCurrencyEdit(&w);
    QLineEdit* other = new QLineEdit(&w);
    Window() {
        auto* l = new QVBoxLayout(&w);
        l->addWidget(box);
        l->addWidget(other);
        w.show();
        w.activateWindow();
    }
    // Moves the focus as the Tab key would, then handles the pending events so that the caller
    // sees the box after it has reacted.
    void focusBox() {
        box->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    void leaveBox() {
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
};
} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which runs once per
// row. The table tests for text and parsing call the static functions with an explicit locale; the
// tests that build a Window set the default locale first, so that the box starts out with it.
class tst_controls_currency : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each table row, also after a failed one, so a German
    // default never reaches the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void displayText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "en_US" << qint64(0) << "0.00";
        // 12.3456 shown with two decimals; the amount itself is not rounded.
        QTest::newRow("four decimals round to two") << "en_US" << qint64(123456) << "12.35";
        // Raw 50 is 0.0050, exactly half a cent, and goes up; the 49 of the next row is 0.0049 and
        // goes down.
        QTest::newRow("half a cent up") << "en_US" << qint64(50) << "0.01";
        QTest::newRow("just under half a cent") << "en_US" << qint64(49) << "0.00";
        // Half away from zero, and no "-0.00" for what rounds to zero.
        QTest::newRow("negative half a cent") << "en_US" << qint64(-50) << "-0.01";
        QTest::newRow("negative nearly nothing") << "en_US" << qint64(-49) << "0.00";
        // Raw 12345678912 is 1234567.8912, so the two last digits fall away.
        QTest::newRow("thousands grouped") << "en_US" << qint64(12345678912) << "1,234,567.89";
        // The C locale omits group separators by default; "#,0.00" does not.
        QTest::newRow("C locale still grouped") << "C" << qint64(12345000) << "1,234.50";
        QTest::newRow("largest amount") << "en_US" << MaxRaw << "922,337,203,685,477.58";
        // The smallest qint64 has no positive counterpart, so formatting that simply negates the
        // raw value would overflow here.
        QTest::newRow("smallest amount") << "en_US" << MinRaw << "-922,337,203,685,477.58";
        QTest::newRow("German") << "de_DE" << qint64(12345000) << "1.234,50";
        QTest::newRow("German negative") << "de_DE" << qint64(-12345000) << "-1.234,50";
        QTest::newRow("French") << "fr_FR" << qint64(12345000) << "1" + NarrowNbsp + "234,50";
    }
    void displayText() {
        QFETCH(QString, locale);
        QFETCH(qint64, raw);
        QFETCH(QString, expected);
        QCOMPARE(TJCurrencyEdit::DisplayText(Currency::fromRaw(raw), QLocale(locale)), expected);
    }

    // Editing text has no grouping and two to four decimals, so nothing of the amount is lost when
    // the user goes into the box.
    void editText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all four decimals") << "en_US" << qint64(123456) << "12.3456";
        QTest::newRow("at least two") << "en_US" << qint64(125000) << "12.50";
        // The amount is 12.5120: the trailing zero goes, the third decimal stays.
        QTest::newRow("three") << "en_US" << qint64(125120) << "12.512";
        QTest::newRow("no grouping") << "en_US" << qint64(12345670000) << "1234567.00";
        // The whole part is zero, so the sign cannot be taken from it and has to be kept
        // separately.
        QTest::newRow("tiny negative") << "en_US" << qint64(-1) << "-0.0001";
        QTest::newRow("German") << "de_DE" << qint64(12345678) << "1234,5678";
        QTest::newRow("smallest amount") << "en_US" << MinRaw << "-922337203685477.5808";
    }
    void editText() {
        QFETCH(QString, locale);
        QFETCH(qint64, raw);
        QFETCH(QString, expected);
        QCOMPARE(TJCurrencyEdit::EditText(Currency::fromRaw(raw), QLocale(locale)), expected);
        // What the box shows for editing reads back as the same value.
        const std::optional<Currency> back = TJCurrencyEdit::ParseAmount(expected, QLocale(locale));
        // Must come before the value is used: a failed check returns from the test, so an empty
        // optional is never dereferenced.
        QVERIFY(back);
        QCOMPARE(back->raw(), raw);
    }

    void parseAmount_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("raw"); // nothing: refused
        // An empty optional marks a row whose text must be refused, which keeps refusal apart from
        // a valid zero.
        const std::optional<qint64> refused;
        auto ok = [](qint64 raw) { return std::optional<qint64>(raw); };
        QTest::newRow("plain") << "en_US"
                               << "12.30" << ok(123000);
        QTest::newRow("blanks around") << "en_US"
                                       << "  12.30 " << ok(123000);
        // Clearing the box means zero, while a sign or a point without digits is refused further
        // down.
        QTest::newRow("empty is zero") << "en_US"
                                       << "" << ok(0);
        QTest::newRow("grouped") << "en_US"
                                 << "1,234.5" << ok(12345000);
        QTest::newRow("grouped twice") << "en_US"
                                       << "1,234,567" << ok(12345670000);
        QTest::newRow("no whole part") << "en_US"
                                       << ".5" << ok(5000);
        QTest::newRow("no fraction") << "en_US"
                                     << "5." << ok(50000);
        QTest::newRow("minus") << "en_US"
                               << "-5" << ok(-50000);
        QTest::newRow("plus") << "en_US"
                              << "+5" << ok(50000);
        QTest::newRow("four decimals exact") << "en_US"
                                             << "0.0001" << ok(1);
        QTest::newRow("largest") << "en_US"
                                 << "922337203685477.5807" << ok(MaxRaw);
        // A separator that parts no thousands is a slip, not a thousands mark:
        // "1,5" read as 15 would be ten times the amount meant.
        QTest::newRow("comma in English") << "en_US"
                                          << "1,5" << refused;
        QTest::newRow("group of two") << "en_US"
                                      << "12,34,567" << refused;
        QTest::newRow("group of four first") << "en_US"
                                             << "1234,567" << refused;
        QTest::newRow("separator at the end") << "en_US"
                                              << "1," << refused;
        QTest::newRow("separator in the fraction") << "en_US"
                                                   << "1.234,5" << refused;
        QTest::newRow("two points") << "en_US"
                                    << "1.2.3" << refused;
        // A fifth decimal has no place in the raw value; the text is refused, not rounded.
        QTest::newRow("five decimals") << "en_US"
                                       << "1.23456" << refused;
        QTest::newRow("exponent") << "en_US"
                                  << "1e3" << refused;
        QTest::newRow("letters") << "en_US"
                                 << "12abc" << refused;
        QTest::newRow("sign alone") << "en_US"
                                    << "-" << refused;
        QTest::newRow("point alone") << "en_US"
                                     << "." << refused;
        // Times 10000 this is 9223372036854780000, just above the largest qint64,
        // 9223372036854775807.
        QTest::newRow("beyond the range") << "en_US"
                                          << "922337203685478" << refused;
        QTest::newRow("German grouped") << "de_DE"
                                        << "1.234,5" << ok(12345000);
        QTest::newRow("German plain") << "de_DE"
                                      << "1234,5" << ok(12345000);
        QTest::newRow("German four decimals") << "de_DE"
                                              << "12,3456" << ok(123456);
        // In German the point groups thousands, and a single digit after it is no group. Read as
        // 15 or as 1.5, the amount would be a guess.
        QTest::newRow("German point as decimal") << "de_DE"
                                                 << "1.5" << refused;
        // The comma is the decimal sign in German, so the point after it would be a group
        // separator inside the fraction.
        QTest::newRow("English text in German") << "de_DE"
                                                << "1,234.5" << refused;
        // French groups with a narrow no-break space; a typed space will do.
        QTest::newRow("French typed space") << "fr_FR"
                                            << "1 234,5" << ok(12345000);
        QTest::newRow("French own separator") << "fr_FR"
                                              << "1" + NarrowNbsp + "234,5" << ok(12345000);
    }
    void parseAmount() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, raw);
        const std::optional<Currency> parsed = TJCurrencyEdit::ParseAmount(text, QLocale(locale));
        // Compared first, so that below a row expecting an amount is known to have one; refused
        // rows end here.
        QCOMPARE(parsed.has_value(), raw.has_value());
        if (raw) QCOMPARE(parsed->raw(), *raw);
    }

    // The box in use, in the user's locale (German here): the value given
    // survives focus in and out; a typed amount is read when the focus leaves
    // and also while the box still has it (Enter presses OK from the box).
    void boxKeepsGivenValueUntilEdited_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("editing");
        QTest::newRow("German") << "de_DE"
                                << "12,35"
                                << "12,3456";
        QTest::newRow("English") << "en_US"
                                 << "12.35"
                                 << "12.3456";
    }
    void boxKeepsGivenValueUntilEdited() {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QFETCH(QString, editing);
        QLocale::setDefault(QLocale(locale));
        Window win;
        // Focus only arrives in an active window, and the focus steps below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        // The box may have taken the focus when the window was shown; without it, SetValue leaves
        // the two-decimal display text.
        win.leaveBox();
        win.box->SetValue(Currency::fromRaw(123456));
        QCOMPARE(win.box->text(), shown);
        win.focusBox();
        QCOMPARE(win.box->text(), editing);
        win.leaveBox();
        QCOMPARE(win.box->text(), shown);
        // Going in and out swaps the text twice, and neither swap may count as an edit.
        QVERIFY(!win.box->IsEdited());
        // Reading the shown 12,35 back would give 123500; the given 123456 has to survive.
        QCOMPARE(win.box->Value()->raw(), qint64(123456));
    }

    void typedAmountInGerman() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Window win;
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        win.box->SetValue(Currency::fromRaw(10000));
        win.focusBox();
        // Selected text is replaced by the typing; otherwise the new digits would join the old
        // ones.
        win.box->selectAll();
        QTest::keyClicks(win.box, "1.234,5678");
        // Value() has to read the text as typed here, since no focus change has happened yet.
        QCOMPARE(win.box->Value()->raw(), qint64(12345678)); // still focused
        win.leaveBox();
        QCOMPARE(win.box->text(), QString("1.234,57"));
        QCOMPARE(win.box->Value()->raw(), qint64(12345678)); // not the two decimals shown
        win.focusBox();
        // The editing text comes from the stored value: built from the shown 1.234,57 it would be
        // 1234,57.
        QCOMPARE(win.box->text(), QString("1234,5678"));
        // Unlike a mere focus change, a typed amount leaves the box marked as edited after the
        // focus has gone and returned.
        QVERIFY(win.box->IsEdited());
    }

    // Text that is no amount stays as typed, is marked, and reports itself
    // at OK; a new value clears the mark.
    void invalidTextIsKeptAndReported() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Window win;
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        win.box->SetValue(Currency::fromRaw(50000));
        win.focusBox();
        win.box->selectAll();
        QTest::keyClicks(win.box, "12.5"); // a point in German parts thousands only
        win.leaveBox();
        QCOMPARE(win.box->text(), QString("12.5"));
        QVERIFY(!win.box->IsValid());
        QVERIFY(win.box->property("invalid").toBool());
        {
            MessageRecorder messages;
            // RequireAmount reports the text under the given field name, returns false and puts
            // the focus back in the box.
            QVERIFY(!RequireAmount(win.box, "Sale Price", &win.w));
            QCOMPARE(messages.texts, QStringList{"Sale Price is not a valid amount"});
            QCOMPARE(QApplication::focusWidget(), win.box);
            QCOMPARE(win.box->text(), QString("12.5")); // focus back: still as typed
        }
        win.box->selectAll();
        QTest::keyClicks(win.box, "12,5");
        // The mark goes as soon as the text is an amount again, with the focus still in the box.
        QVERIFY(!win.box->property("invalid").toBool());
        {
            MessageRecorder messages;
            // A valid amount passes without a message; the block of its own gives this check a
            // fresh recorder.
            QVERIFY(RequireAmount(win.box, "Sale Price", &win.w));
            QVERIFY(messages.texts.isEmpty());
        }
        win.box->SetValue(Currency::fromRaw(1));
        QVERIFY(win.box->IsValid());
    }

    // The binding: untouched values go back exactly; text that is no amount
    // leaves the record's value as it was.
    void binding() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Window win;
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        TBindings<Record> bindings;
        BindCurrency(bindings, win.box, &Record::Price);
        Record r{Currency::fromRaw(123456)};
        bindings.FillFrom(r);
        // A visit to the box without typing: the record read afterwards must hold 123456, not the
        // rounded 123500.
        win.focusBox();
        win.leaveBox();
        // Starts as an empty record, so the amount found in it can only have come from the
        // binding.
        Record back{};
        bindings.ReadInto(back);
        QCOMPARE(back.Price.raw(), qint64(123456));

        win.focusBox();
        win.box->selectAll();
        QTest::keyClicks(win.box, "abc");
        // 77 is neither zero nor the 123456 filled in before, so a binding that cleared the field
        // or wrote the box's earlier value would be noticed.
        Record kept{Currency::fromRaw(77)};
        bindings.ReadInto(kept);
        QCOMPARE(kept.Price.raw(), qint64(77));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it, as the next line does.
VANTORLY_GUI_TEST_MAIN(tst_controls_currency)
#include "tst_controls_currency.moc"
