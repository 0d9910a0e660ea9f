#pragma once
// The serialised stock dialog: add, edit and delete a serialised stock item.
// The dialog is the shared stock dialog with the serial-number box; a new
// item's levels are one each and an edit keeps the stored levels.
#include "Stock.AddEditDelete.h"

namespace vantorly {

class Tfrm_SerStock_AddEditDelete : public TStock_AddEditDelete {
    Q_OBJECT
public:
    // Each entry creates the dialog, runs it modally, frees it and returns
    // mrOk when the server accepted the change, mrCancel otherwise.
    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmStock& stock, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    static int Delete(const TOrmStock& stock, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    Tfrm_SerStock_AddEditDelete(TMode mode, services::Session& session, QWidget* parent = nullptr);
};

} // namespace vantorly
