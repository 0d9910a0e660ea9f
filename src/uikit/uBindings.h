#pragma once
// A dialog's binding table: which widget shows which member of the record.
// The same table fills the dialog from a record and reads it back, so no
// field is copied by hand in either direction.
#include "TimeStamp.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorly {

QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);

template <class R> class TBindings {
public:
    using Fill = std::function<void(const R&)>;
    using Read = std::function<void(R&)>;

    // Any widget: how it shows the record and how it writes it back.
    void Bind(Fill fill, Read read) { bindings_.push_back({std::move(fill), std::move(read)}); }

    void Text(QLineEdit* edit, std::string R::*member) {
        Bind([=](const R& r) { edit->setText(QString::fromStdString(r.*member)); },
             [=](R& r) { r.*member = edit->text().toStdString(); });
    }
    void Text(QPlainTextEdit* memo, std::string R::*member) {
        Bind([=](const R& r) { memo->setPlainText(QString::fromStdString(r.*member)); },
             [=](R& r) { r.*member = memo->toPlainText().toStdString(); });
    }
    // An editable combo box: the text is shown as stored, also when it is
    // not in the pick list, and read back as typed.
    void EditText(QComboBox* box, std::string R::*member) {
        Bind(
            [=](const R& r) {
                box->setCurrentIndex(-1);
                box->setEditText(QString::fromStdString(r.*member));
            },
            [=](R& r) { r.*member = box->currentText().toStdString(); });
    }
    // A fixed list of an enumeration's names: the item index is the value.
    // A value outside the list shows no item; no item reads back as the
    // first value.
    template <class E> void Index(QComboBox* box, E R::*member, std::size_t count) {
        Bind([=](const R& r) { box->setCurrentIndex(unsigned(r.*member) < count ? int(r.*member) : -1); },
             [=](R& r) { r.*member = E(box->currentIndex() < 0 ? 0 : box->currentIndex()); });
    }
    void DateTime(QDateTimeEdit* edit, TDateTime R::*member) {
        Bind([=](const R& r) { edit->setDateTime(ToQDateTime(r.*member)); },
             [=](R& r) { r.*member = FromQDateTime(edit->dateTime()); });
    }

    void FillFrom(const R& record) const {
        for (const auto& b : bindings_)
            b.fill(record);
    }
    void ReadInto(R& record) const {
        for (const auto& b : bindings_)
            b.read(record);
    }

private:
    struct Binding {
        Fill fill;
        Read read;
    };
    std::vector<Binding> bindings_;
};

} // namespace vantorly
