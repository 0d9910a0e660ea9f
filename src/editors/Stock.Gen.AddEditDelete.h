#pragma once
// The general stock dialog: add, edit and delete a general stock item. The
// dialog is the shared stock dialog with the three level boxes.
#include "Stock.AddEditDelete.h"

namespace vantorly {

class Tfrm_GenStock_AddEditDelete : public TStock_AddEditDelete {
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

    Tfrm_GenStock_AddEditDelete(TMode mode, services::Session& session, QWidget* parent = nullptr);
};

} // namespace vantorly
