#pragma once
// The stock level spin box (se_ controls): steps in whole numbers, has no
// lower or upper limit, and shows a stored level faithfully: a whole number
// without decimals, a fraction with the decimals it has ("2.7" stays 2.7,
// nothing is rounded to the step). A level the user did not change is read
// back exactly as it was given. A level that is not a number or is infinite
// shows an empty box and is read back as given unless the user types or
// steps a value. When the user's editing finishes the box shows the level it
// will give back, in that same form ("1e3" shows as 1000).
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "uBindings.h"
#endif

#include <QAbstractSpinBox>
#include <QLocale>
#include <QString>

#include <optional>

namespace vantorly {

class TLevelSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TLevelSpinEdit(QWidget* parent = nullptr);

    // Shows a level; the box is untouched until the user changes it.
    void SetValue(double value);
    // The level given while untouched, else the level in the box: an emptied
    // box is 0 (or the level given, when that was not a number); text still
    // being typed ("-") counts as the last level it held.
    double Value() const;
    bool IsEdited() const { return edited_; }

    // The shortest text that reads back as the same double, in the locale
    // without group separators; empty for NaN and the infinities.
    static QString LevelText(double value, const QLocale& locale = QLocale());
    // A finite number in the locale's format (no group separators).
    static std::optional<double> ParseLevel(const QString& text, const QLocale& locale = QLocale());

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    void show(double value);

    double given_ = 0;   // what SetValue gave
    double current_ = 0; // the last level the box held after a change by the user
    bool edited_ = false;
};

#ifndef Q_MOC_RUN
// Binds a level box to a double member.
template <class R> void BindLevel(TBindings<R>& bindings, TLevelSpinEdit* edit, double R::*member) {
    bindings.Bind([=](const R& r) { edit->SetValue(r.*member); }, [=](R& r) { r.*member = edit->Value(); });
}
#endif

} // namespace vantorly
