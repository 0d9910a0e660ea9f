/*
 * Ties the shared stock dialog to serialised stock items: the constructor passes stSerialized to
 * the base, and the three static entries forward to the base's run helpers.
 */
#include "Stock.Ser.AddEditDelete.h"

namespace vantorly {

Tfrm_SerStock_AddEditDelete::Tfrm_SerStock_AddEditDelete(TMode mode, services::Session& session,
                                                         QWidget* parent)
    : TStock_AddEditDelete(stSerialized, mode, session, parent) {
    setObjectName(QStringLiteral("Tfrm_SerStock_AddEditDelete"));
}

int Tfrm_SerStock_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    return RunAdd<Tfrm_SerStock_AddEditDelete>(parent, session);
}

int Tfrm_SerStock_AddEditDelete::Edit(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    return RunEdit<Tfrm_SerStock_AddEditDelete>(stock, parent, session);
}

int Tfrm_SerStock_AddEditDelete::Delete(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    // Unlike Add and Edit, this names no dialog class: the record is enough.
    return RunDelete(stock, parent, session);
}

} // namespace vantorly
