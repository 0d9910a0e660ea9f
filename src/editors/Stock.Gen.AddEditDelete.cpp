/*
 * Ties the shared stock dialog to general stock items: the constructor passes stGeneral to the
 * base, and the three static entries forward to the base's run helpers.
 */
#include "Stock.Gen.AddEditDelete.h"

namespace vantorly {

Tfrm_GenStock_AddEditDelete::Tfrm_GenStock_AddEditDelete(TMode mode, services::Session& session,
                                                         QWidget* parent)
    : TStock_AddEditDelete(stGeneral, mode, session, parent) {
    setObjectName(QStringLiteral("Tfrm_GenStock_AddEditDelete"));
}

int Tfrm_GenStock_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    // The template argument names the dialog class for the shared helper, so the mode is not
    // chosen here.
    return RunAdd<Tfrm_GenStock_AddEditDelete>(parent, session);
}

int Tfrm_GenStock_AddEditDelete::Edit(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    return RunEdit<Tfrm_GenStock_AddEditDelete>(stock, parent, session);
}

int Tfrm_GenStock_AddEditDelete::Delete(const TOrmStock& stock, QWidget* parent, services::Session& session) {
    return RunDelete(stock, parent, session);
}

} // namespace vantorly
