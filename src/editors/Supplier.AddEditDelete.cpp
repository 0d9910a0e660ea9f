/*
 * Fits the generic named-record editor to suppliers. Traits supplies the texts, the record's name
 * member and the service calls, and the constructor hands it to the base, which runs add and edit.
 * Delete needs no dialog object of this class and passes Traits straight to the shared delete
 * helper.
 */
#include "Supplier.AddEditDelete.h"

namespace vantorly {

TNamedEditorTraits<TOrmSupplier> Tfrm_Supplier_AddEditDelete::Traits() {
    using R = TOrmSupplier;
    // Designated initialisers must follow the declaration order of the traits struct, so a new
    // entry has to go in its matching place. The three location entries are null because a
    // supplier is edited without a location. The lambdas capture nothing and receive the session
    // as an argument, so one set of traits serves any session.
    return {
        .size = QSize(356, 275),
        .nameCaption = QStringLiteral("Supplier Name"),
        .nameLabel = "lbl_SupplierName",
        .nameBox = "edt_SupplierName",
        .name = &R::Name,
        .location = nullptr,
        .locationLabel = nullptr,
        .locationBox = nullptr,
        .addCaption = QStringLiteral("New Supplier"),
        .editCaption = QStringLiteral("Edit Supplier (%1)"),
        .missingName = QStringLiteral("Must have a Supplier name"),
        .deleteCaption = QStringLiteral("Delete Supplier"),
        .usedLine = QStringLiteral("Supplier used %1 times"),
        .clearLine = QStringLiteral("Deleting this supplier will clear the respective stock supplier's"),
        .deleteError = QStringLiteral("Error Deleting Supplier"),
        .create = [](services::Session& s, const R& r) { return Need(s.SupplierService).CreateSupplier(r); },
        .update = [](services::Session& s, const std::string& oldName,
                     const R& r) { return Need(s.SupplierService).UpdateSupplier(oldName, r); },
        .erase = [](services::Session& s, const R& r) { return Need(s.SupplierService).DeleteSupplier(r); },
        .read = [](services::Session& s, TID id,
                   R& r) { return Need(s.SupplierService).ReadSupplier(id, r); },
        .noun = QStringLiteral("supplier"),
        .countUsage =
            [](services::Session& s, const std::string& name, std::int64_t& count) {
                // Usage is counted by supplier name, not by ID, and comes from the stock service
                // rather than the supplier service.
                return Need(s.StockService).CountSupplierUsage(name, count);
            },
        .listAll = [](services::Session& s,
                      std::vector<R>& all) { return Need(s.SupplierService).ListSuppliers(false, all); },
        .nameTaken = QStringLiteral("A supplier with this name already exists"),
    };
}

Tfrm_Supplier_AddEditDelete::Tfrm_Supplier_AddEditDelete(services::Session& session, QWidget* parent)
    : TNamedRecordEditor(Traits(), session, parent) {
    setObjectName(QStringLiteral("Tfrm_Supplier_AddEditDelete"));
    // A second pointer to the box the base constructor made, not another control; it can be set
    // only once the base is built.
    edt_SupplierName = edt_Name;
}

int Tfrm_Supplier_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    Tfrm_Supplier_AddEditDelete dialog(session, parent);
    return dialog.RunAdd();
}

int Tfrm_Supplier_AddEditDelete::Edit(const TOrmSupplier& supplier, QWidget* parent,
                                      services::Session& session) {
    Tfrm_Supplier_AddEditDelete dialog(session, parent);
    return dialog.RunEdit(supplier);
}

int Tfrm_Supplier_AddEditDelete::Delete(const TOrmSupplier& supplier, QWidget* parent,
                                        services::Session& session) {
    return DeleteRecord(Traits(), supplier, parent, session);
}

} // namespace vantorly
