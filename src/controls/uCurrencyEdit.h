#pragma once
// The currency edit box (jce_ controls): a line edit that holds an exact
// Currency. Without the focus it shows the amount as "#,0.00" in the user's
// locale; with the focus it shows the whole value (up to four decimals, no
// group separators) for typing. A value given to the box is kept exactly
// until the user edits the text: a stored 12.3456 shows "12.35" and is read
// back as 12.3456. Typed text is read with the locale's separators straight
// into a Currency; no amount ever passes through a double.
//
// Text that is no amount stays in the box as typed (nothing the user typed is
// thrown away), the box is marked, and Value() is empty until the text is
// corrected: the dialog's OK reports it (RequireAmount) instead of saving.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Currency.h"
#include "uBindings.h"
#endif

#include <QLineEdit>
#include <QLocale>
#include <QString>

#include <optional>

namespace vantorly {

class TJCurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TJCurrencyEdit(QWidget* parent = nullptr);

    // Shows a value; the box is untouched until the user edits its text.
    void SetValue(Currency value);
    // The value given while untouched; after an edit, the typed amount, or
    // nothing while the text is no amount.
    std::optional<Currency> Value() const;
    bool IsValid() const { return Value().has_value(); }
    // Whether the user has edited the text since the last SetValue.
    bool IsEdited() const { return edited_; }

    // "#,0.00": group separators, two decimals rounded half away from zero.
    static QString DisplayText(Currency value, const QLocale& locale = QLocale());
    // The exact value for editing: no group separators, two to four decimals.
    static QString EditText(Currency value, const QLocale& locale = QLocale());
    // Typed text: an optional sign, digits with the locale's decimal separator
    // and at most four decimals; group separators only between groups of
    // three digits of the whole part ("1.234,5" in German is 1234.5, while
    // "1.5" is refused rather than read as 15). Empty text is zero.
    static std::optional<Currency> ParseAmount(const QString& text, const QLocale& locale = QLocale());

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void markInvalid(bool invalid);

    Currency value_;
    bool edited_ = false;  // the user edited since SetValue
    bool pending_ = false; // the text is typed and not yet taken into value_
    bool invalid_ = false;
};

#ifndef Q_MOC_RUN
// Binds a currency box to a Currency member. While the box's text is no
// amount, reading leaves the member as it was (the dialog refuses OK first).
template <class R> void BindCurrency(TBindings<R>& bindings, TJCurrencyEdit* edit, Currency R::*member) {
    bindings.Bind([=](const R& r) { edit->SetValue(r.*member); },
                  [=](R& r) {
                      if (const auto v = edit->Value()) r.*member = *v;
                  });
}
#endif

// For a dialog's OK: true when the box holds an amount; otherwise shows
// "<label> is not a valid amount", moves the focus to the box and returns false.
bool RequireAmount(TJCurrencyEdit* edit, const QString& label, QWidget* parent);

} // namespace vantorly
