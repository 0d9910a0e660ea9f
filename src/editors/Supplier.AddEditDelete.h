#pragma once
// The supplier dialog: add a supplier, edit one (a new name is rewritten in
// the stock by the server), and the delete question with the supplier's use
// in stock.
#include "NamedRecord.AddEditDelete.h"

namespace vantorly {

class Tfrm_Supplier_AddEditDelete : public TNamedRecordEditor<TOrmSupplier> {
    Q_OBJECT
public:
    static TNamedEditorTraits<TOrmSupplier> Traits();

    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmSupplier& supplier, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    static int Delete(const TOrmSupplier& supplier, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    explicit Tfrm_Supplier_AddEditDelete(services::Session& session, QWidget* parent = nullptr);

    QLineEdit* edt_SupplierName = nullptr;
};

} // namespace vantorly
