/*
 * Sets up a modal supplier list on top of the generic name list. Traits() bundles the texts, the
 * column and the calls that list, add, edit and delete a supplier; the constructor builds the list
 * from that bundle and OpenWindow runs the finished window. The public widget pointers are
 * shortcuts into the list object, so they are set only after it exists.
 */
#include "Suppliers.Main.h"

#include "Supplier.AddEditDelete.h"
#include "uServiceAccess.h"

namespace vantorly {

TNameListTraits<TOrmSupplier> TSuppliersMain::Traits() {
    using R = TOrmSupplier;
    // Designated initialisers must keep the order in which the traits type declares its fields.
    // listName and layoutName are separate values that differ only in the final s.
    return {
        .caption = QStringLiteral("Suppliers"),
        .listName = QStringLiteral("vstSupplier"),
        .layoutName = QStringLiteral("vstSuppliers"),
        .popupName = QStringLiteral("pum_Supplier"),
        .listError = QStringLiteral("Error retrieving Suppliers"),
        .statusText = QStringLiteral("Supplier Records = %1"),
        .columns = NameListColumns<R>({
            {"Name", 250, true, TextOf<R>(&R::Name), CompareStringsOn<R>(&R::Name)},
        }),
        .list =
            [](services::Session& s, bool activeOnly, TOrmSupplierObjArray& data) {
                return Need(s.SupplierService).ListSuppliers(activeOnly, data);
            },
        .add = [](QWidget* parent,
                  services::Session& s) { return Tfrm_Supplier_AddEditDelete::Add(parent, s); },
        .edit = [](R& r, QWidget* parent,
                   services::Session& s) { return Tfrm_Supplier_AddEditDelete::Edit(r, parent, s); },
        .erase = [](const R& r, QWidget* parent,
                    services::Session& s) { return Tfrm_Supplier_AddEditDelete::Delete(r, parent, s); },
    };
}

TSuppliersMain::TSuppliersMain(QWidget* parent, services::Session& session) : TNameListMain(parent) {
    setObjectName(QStringLiteral("SuppliersMain"));
    const TNameListTraits<TOrmSupplier> traits = Traits();
    suppliers_ = new TNameList<TOrmSupplier>(traits, this, session);
    vstSupplier = suppliers_->List();
    pum_Supplier = suppliers_->pum_List;
    Build(suppliers_, traits.caption);
}

int TSuppliersMain::OpenWindow(QWidget* parent, services::Session& session) {
    TSuppliersMain window(parent, session);
    return window.ExecMaximised();
}

} // namespace vantorly
