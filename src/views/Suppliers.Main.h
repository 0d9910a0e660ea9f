#pragma once
// The "Suppliers" window: the suppliers that stock items name, added, edited
// and deleted with the supplier dialog; active suppliers only or all of them.
#include "NameList.Main.h"

namespace vantorly {

class TSuppliersMain : public TNameListMain {
    Q_OBJECT
public:
    static TNameListTraits<TOrmSupplier> Traits();
    // Opens the window modally; when it closes, its layout is saved and it
    // is released. Returns the modal result.
    static int OpenWindow(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    explicit TSuppliersMain(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    TNameList<TOrmSupplier>& Suppliers() { return *suppliers_; }

    TVirtualList* vstSupplier = nullptr;
    QMenu* pum_Supplier = nullptr;

private:
    TNameList<TOrmSupplier>* suppliers_ = nullptr;
};

} // namespace vantorly
