/*
 * Implements the currency box: formatting an exact amount for display or editing, parsing typed
 * text, and switching between the two forms as the focus moves. value_ holds the last accepted
 * amount, and pending_ says that the text is newer than it. Typing sets pending_; losing the focus
 * parses the text and either takes it into value_ or leaves it in place, marked invalid. Amounts
 * are handled as scaled integers and digit strings throughout.
 */
#include "uCurrencyEdit.h"

#include "uMessages.h"

#include <QColor>
#include <QFocusEvent>
#include <QPalette>

#include <cstdint>
#include <string>
#include <vector>

namespace vantorly {

namespace {

// Digits in the locale's own digit forms (each digit alone has no separators).
QString localDigits(std::uint64_t n, int width, const QLocale& locale) {
    // The zero padding keeps the value right: 5 cents must become "05", since "5" after the
    // decimal separator would read as 50.
    const QString ascii = QString::number(n).rightJustified(width, QLatin1Char('0'));
    if (locale.zeroDigit() == QLatin1String("0")) return ascii;
    QString out;
    for (QChar c : ascii)
        out += locale.toString(c.digitValue());
    return out;
}

QString wholeText(std::uint64_t whole, const QLocale& locale, bool grouped) {
    // "#,0.00" groups the thousands even where the locale's options say not to.
    QLocale l = locale;
    l.setNumberOptions(grouped ? locale.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator)
                               : locale.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(qulonglong(whole));
}

std::uint64_t magnitude(std::int64_t v) {
    // Subtracting in unsigned arithmetic also works for the smallest int64, whose positive
    // counterpart does not fit in an int64 and would overflow on a plain minus.
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

// The group separators a user may type: the locale's own and, where that is a
// kind of space, every kind of space (few keyboards have a narrow no-break one).
QStringList typedGroupSeparators(const QLocale& locale) {
    const QString own = locale.groupSeparator();
    QStringList seps{own};
    static const QStringList spaces{QStringLiteral(" "), QStringLiteral("\u00A0"), QStringLiteral("\u202F"),
                                    QStringLiteral("\u2009")};
    // Where the locale groups with a narrow no-break space, "1 234" typed with an ordinary space
    // is accepted as well.
    if (spaces.contains(own)) seps = spaces;
    seps.removeAll(QString());
    return seps;
}

// The text starts at `i` with one of `candidates`: its length, else 0.
qsizetype matchAt(const QString& text, qsizetype i, const QStringList& candidates) {
    for (const QString& c : candidates)
        if (!c.isEmpty() && QStringView(text).mid(i).startsWith(c)) return c.size();
    return 0;
}

} // namespace

QString TJCurrencyEdit::DisplayText(Currency value, const QLocale& locale) {
    // Rounded half away from zero to cents, in integers: raw / 100 cannot overflow.
    std::int64_t cents = value.raw() / 100;
    // Division truncates towards zero, so the remainder keeps the sign of the amount: raw -123450
    // gives -1234 and -50, which rounds to -1235, shown as -12.35.
    const std::int64_t rest = value.raw() % 100;
    if (rest >= 50)
        ++cents;
    else if (rest <= -50)
        --cents;
    const std::uint64_t mag = magnitude(cents);
    const QString text =
        wholeText(mag / 100, locale, true) + locale.decimalPoint() + localDigits(mag % 100, 2, locale);
    // The sign is taken from the rounded cents, not from the raw value, so raw -49 shows as 0.00
    // without a minus.
    return cents < 0 ? locale.negativeSign() + text : text;
}

QString TJCurrencyEdit::EditText(Currency value, const QLocale& locale) {
    const std::uint64_t mag = magnitude(value.raw());
    std::uint64_t fraction = mag % std::uint64_t(Currency::Scale);
    int width = 4;
    // Drops trailing zeros but keeps two decimals. For 12.3450 the fraction 3450 becomes 345 with
    // width 3, giving "12.345"; for 12.0500 it stops at 5 with width 2, giving "12.05".
    while (width > 2 && fraction % 10 == 0) {
        fraction /= 10;
        --width;
    }
    const QString text = wholeText(mag / std::uint64_t(Currency::Scale), locale, false) +
                         locale.decimalPoint() + localDigits(fraction, width, locale);
    return value.raw() < 0 ? locale.negativeSign() + text : text;
}

std::optional<Currency> TJCurrencyEdit::ParseAmount(const QString& typed, const QLocale& locale) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return Currency{};

    qsizetype i = 0;
    bool negative = false;
    // The sign's own length is skipped, because a locale's sign can be longer than one character.
    // The plain hyphen and the Unicode minus are accepted in every locale.
    if (const qsizetype n =
            matchAt(text, i, {locale.negativeSign(), QStringLiteral("-"), QStringLiteral("\u2212")})) {
        negative = true;
        i += n;
    } else if (const qsizetype p = matchAt(text, i, {locale.positiveSign(), QStringLiteral("+")})) {
        i += p;
    }

    const QStringList decimal{locale.decimalPoint()};
    const QStringList groupSeps = typedGroupSeparators(locale);
    std::string whole, fraction;
    std::vector<int> groups; // digit runs of the whole part between group separators
    int run = 0;
    bool inFraction = false;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isDigit()) {
            (inFraction ? fraction : whole).push_back(char('0' + c.digitValue()));
            // Counting stops at the decimal separator, so run still holds the last whole group
            // when the loop ends.
            if (!inFraction) ++run;
            ++i;
        } else if (qsizetype d = inFraction ? 0 : matchAt(text, i, decimal)) {
            // From here on neither separator is matched, so a second decimal separator or a group
            // separator among the decimals refuses the text.
            inFraction = true;
            i += d;
        } else if (qsizetype g = inFraction ? 0 : matchAt(text, i, groupSeps)) {
            groups.push_back(run);
            run = 0;
            i += g;
        } else {
            return std::nullopt;
        }
    }
    if (!groups.empty()) {
        // Separators only where they part thousands: 1-3 digits, then groups of 3.
        groups.push_back(run);
        // "1.234,5" in German leaves the groups 1 and 3 and passes; "1.5" leaves 1 and 1 and is
        // refused.
        if (groups.front() < 1 || groups.front() > 3) return std::nullopt;
        for (std::size_t k = 1; k < groups.size(); ++k)
            if (groups[k] != 3) return std::nullopt;
    }
    // Catches a lone sign or separator. One side alone is enough: with a point as decimal
    // separator, ".5" becomes "0.5" and "5." becomes "5".
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (fraction.size() > 4) return std::nullopt; // more than a Currency holds
    std::string ascii = negative ? "-" : "";
    ascii += whole.empty() ? "0" : whole;
    if (!fraction.empty()) ascii += "." + fraction;
    // The string is now plain ASCII with a point, whatever the locale. The number of whole digits
    // is not limited above, so the range is left to parse.
    return Currency::parse(ascii);
}

TJCurrencyEdit::TJCurrencyEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // textEdited fires for the user's changes but not for setText, so SetValue and the focus
    // handlers can replace the text without marking the box as edited.
    connect(this, &QLineEdit::textEdited, this, [this] {
        edited_ = pending_ = true;
        markInvalid(false);
    });
    SetValue(Currency{});
}

void TJCurrencyEdit::SetValue(Currency value) {
    value_ = value;
    // Discards any typed text that was not yet taken over; from here Value() answers from value_
    // again.
    edited_ = pending_ = false;
    markInvalid(false);
    setText(hasFocus() ? EditText(value_) : DisplayText(value_));
}

std::optional<Currency> TJCurrencyEdit::Value() const {
    // The stored value is returned without reading the text, since the display text is rounded and
    // would lose decimals.
    if (!pending_) return value_;
    return ParseAmount(text());
}

void TJCurrencyEdit::focusInEvent(QFocusEvent* event) {
    // Done before the base handler, which may select the text on tabbing in; setting the text
    // afterwards would clear that selection.
    if (!pending_) setText(EditText(value_)); // typed text stays as typed
    QLineEdit::focusInEvent(event);
}

void TJCurrencyEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (pending_) {
        const std::optional<Currency> typed = ParseAmount(text());
        if (!typed) {
            markInvalid(true);
            // pending_ stays true, so Value() remains empty and the next focus-in leaves the
            // rejected text as it is.
            return;
        }
        value_ = *typed;
        pending_ = false;
    }
    // Typing 1.2345 leaves 1.23 on show while value_ keeps 1.2345. edited_ is not reset here; that
    // happens in SetValue.
    setText(DisplayText(value_));
}

void TJCurrencyEdit::markInvalid(bool invalid) {
    // Runs on every keystroke through textEdited, so an unchanged state returns before touching
    // the palette and tooltip.
    if (invalid == invalid_) return;
    invalid_ = invalid;
    setProperty("invalid", invalid);
    setToolTip(invalid ? QStringLiteral("Not a valid amount") : QString());
    if (invalid) {
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor(0xC0, 0x00, 0x00));
        setPalette(p);
    } else {
        // An empty palette drops the red text and lets the box inherit its colours again.
        setPalette(QPalette());
    }
}

// An empty box passes, because empty text parses as zero. On failure the text is still pending, so
// regaining the focus keeps it, and selecting it lets the user type straight over it.
bool RequireAmount(TJCurrencyEdit* edit, const QString& label, QWidget* parent) {
    if (edit->IsValid()) return true;
    ShowMessage(QStringLiteral("%1 is not a valid amount").arg(label), parent);
    edit->setFocus();
    edit->selectAll();
    return false;
}

} // namespace vantorly
