#pragma once
// Batch edit: one field of many stock items set to one value in a single
// UpdateField call. TBatch_Stock_Combo offers the values already in use for
// the field (or the supplier or bin names) and takes any typed value;
// TBatch_Stock_Memo takes a free multi-line text (the notes). Beside the
// label both show how many items the change reaches, since the selection may
// hold rows the filter hides.
#include "uEditorBase.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#endif

#include <QString>

#include <cstddef>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace vantorly {

class TZubComboBox;

// What both batch dialogs share: the field, the IDs and the starting value
// of one Execute call, the labels, and OK sending UpdateField.
class TBatch_Stock_Base : public TEditorBase {
    Q_OBJECT
public:
    // "1 item", "3 items".
    static QString ItemCountText(std::size_t count);

    void btn_OKClick() override;

    const std::string& FieldName() const { return field_; }
    const TIDDynArray& IDs() const { return ids_; }
    const std::string& CurrentValue() const { return current_; }

    QLabel* lbl_Value = nullptr;
    QLabel* lbl_Count = nullptr;

protected:
    TBatch_Stock_Base(const QString& failMessage, services::Session& session, QWidget* parent);
    // The state of this call, the dialog caption and the label text.
    void SetUp(const std::string& field, const TIDDynArray& ids, const std::string& current,
               const QString& label, const QString& caption);
    // The value OK sends.
    virtual QString NewValue() const = 0;
    // The control that has the focus when the dialog shows.
    virtual QWidget* ValueControl() const = 0;
    void showEvent(QShowEvent* event) override;

private:
    QString failMessage_;
    std::string field_;
    TIDDynArray ids_;
    std::string current_;
};

class TBatch_Stock_Combo : public TBatch_Stock_Base {
    Q_OBJECT
public:
    // The first list entry; choosing it sends the empty text.
    static inline const QString ClearField = QStringLiteral("[Clear Field]");

    // Shows the dialog for this field of these items; OK only when the
    // server accepted the change.
    static int Execute(const std::string& field, const TIDDynArray& ids, const std::string& current,
                       const QString& label, const QString& caption, QWidget* parent = nullptr,
                       services::Session& session = services::TheSession());

    explicit TBatch_Stock_Combo(services::Session& session, QWidget* parent = nullptr);

    // Fills the list: "[Clear Field]" and the values of the field, then
    // selects the starting value (letter case ignored).
    void FormShow();

    TZubComboBox* cb_Combo = nullptr;

protected:
    QString NewValue() const override;
    QWidget* ValueControl() const override;
};

class TBatch_Stock_Memo : public TBatch_Stock_Base {
    Q_OBJECT
public:
    static int Execute(const std::string& field, const TIDDynArray& ids, const std::string& current,
                       const QString& label, const QString& caption, QWidget* parent = nullptr,
                       services::Session& session = services::TheSession());

    explicit TBatch_Stock_Memo(services::Session& session, QWidget* parent = nullptr);

    // The starting value in the memo.
    void FormShow();

    QPlainTextEdit* mmo_Memo = nullptr;

protected:
    QString NewValue() const override;
    QWidget* ValueControl() const override;
    void showEvent(QShowEvent* event) override;
};

} // namespace vantorly
