#pragma once
// A dialog's binding table: which widget shows which member of the record.
// The same table fills the dialog from a record and reads it back, so no
// field is copied by hand in either direction.
#include "TimeStamp.h"

#include <QCheckBox>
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
    // A drop-down list of names (no free text), such as bins or suppliers:
    // selects the entry equal to the stored text, letter case ignored. A
    // stored text the list does not offer is shown as an extra entry marked
    // "(not in list)" and read back unchanged, so it is never cleared
    // silently. An empty text shows no entry and reads back empty.
    void PickName(QComboBox* box, std::string R::*member) {
        Bind(
            [=](const R& r) {
                for (int i = box->count() - 1; i >= 0; --i)
                    if (box->itemData(i, NotInListRole).isValid()) box->removeItem(i);
                const QString text = QString::fromStdString(r.*member);
                int index = text.isEmpty() ? -1 : box->findText(text, Qt::MatchFixedString);
                if (index < 0 && !text.isEmpty()) {
                    box->addItem(QStringLiteral("%1 (not in list)").arg(text));
                    index = box->count() - 1;
                    box->setItemData(index, text, NotInListRole);
                }
                box->setCurrentIndex(index);
            },
            [=](R& r) {
                const int index = box->currentIndex();
                const QVariant kept = index < 0 ? QVariant() : box->itemData(index, NotInListRole);
                r.*member = (kept.isValid() ? kept.toString() : box->currentText()).toStdString();
            });
    }
    // The item data role that marks PickName's extra entry (holds the stored text).
    static constexpr int NotInListRole = Qt::UserRole + 1;
    // A fixed list of an enumeration's names: the item index is the value.
    // A value outside the list shows no item; no item reads back as the
    // first value.
    template <class E> void Index(QComboBox* box, E R::*member, std::size_t count) {
        Bind([=](const R& r) { box->setCurrentIndex(unsigned(r.*member) < count ? int(r.*member) : -1); },
             [=](R& r) { r.*member = E(box->currentIndex() < 0 ? 0 : box->currentIndex()); });
    }
    void Check(QCheckBox* box, bool R::*member) {
        Bind([=](const R& r) { box->setChecked(r.*member); }, [=](R& r) { r.*member = box->isChecked(); });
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
