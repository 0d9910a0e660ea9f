#include "uLevelSpinEdit.h"

#include <QLineEdit>

#include <cmath>

namespace vantorly {

namespace {
QLocale plainNumbers(const QLocale& locale) {
    QLocale l = locale;
    // Where the comma separates groups, "1,234" is refused rather than read as 1234.
    l.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

// Characters that can be part of a level on the way to being typed.
bool couldBeLevel(const QString& text, const QLocale& locale) {
    const QString allowed = locale.decimalPoint() + locale.negativeSign() + locale.positiveSign() +
                            locale.exponential() + QStringLiteral("-+eE");
    for (QChar c : text)
        if (!c.isDigit() && !allowed.contains(c)) return false;
    return true;
}
} // namespace

TLevelSpinEdit::TLevelSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        edited_ = true;
        if (const std::optional<double> v = ParseLevel(text)) current_ = *v;
    });
    // When editing finishes (Enter, or the focus leaves) the box shows the
    // level it will give: "1e3" becomes 1000, "007" 7, a half-typed "1e" the
    // level before it, an emptied box 0.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (!edited_) return;
        const QString text = LevelText(Value());
        if (lineEdit()->text() != text) show(Value());
    });
    SetValue(0);
}

QString TLevelSpinEdit::LevelText(double value, const QLocale& locale) {
    if (!std::isfinite(value)) return QString();
    if (value == 0) value = 0; // no "-0"
    return plainNumbers(locale).toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> TLevelSpinEdit::ParseLevel(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double v = plainNumbers(locale).toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

void TLevelSpinEdit::SetValue(double value) {
    given_ = current_ = value;
    edited_ = false;
    show(value);
}

double TLevelSpinEdit::Value() const {
    if (!edited_) return given_;
    const QString text = lineEdit()->text().trimmed();
    if (text.isEmpty()) return std::isfinite(given_) ? 0.0 : given_;
    return ParseLevel(text).value_or(current_);
}

void TLevelSpinEdit::show(double value) { lineEdit()->setText(LevelText(value)); }

void TLevelSpinEdit::stepBy(int steps) {
    double base = Value();
    if (!std::isfinite(base)) base = 0;
    // The fraction is kept: one step up from 2.7 gives 3.7.
    current_ = base + steps;
    // Needed here because show() uses setText, which does not reach the textEdited handler.
    edited_ = true;
    show(current_);
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TLevelSpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled; // no limits
}

QValidator::State TLevelSpinEdit::validate(QString& input, int&) const {
    if (ParseLevel(input)) return QValidator::Acceptable;
    // "-" is Intermediate and may stay while typing goes on, "x" is Invalid. An empty text is
    // Intermediate too, as couldBeLevel finds no character to refuse.
    return couldBeLevel(input, QLocale()) ? QValidator::Intermediate : QValidator::Invalid;
}

void TLevelSpinEdit::fixup(QString&) const {}

} // namespace vantorly
