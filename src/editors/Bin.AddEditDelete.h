#pragma once
// The bin dialog: add a storage bin, edit one (a new name is rewritten in the
// stock by the server), and the delete question with the bin's use in stock.
#include "NamedRecord.AddEditDelete.h"

namespace vantorly {

class Tfrm_Bin_AddEditDelete : public TNamedRecordEditor<TOrmBin> {
    Q_OBJECT
public:
    static TNamedEditorTraits<TOrmBin> Traits();

    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmBin& bin, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    static int Delete(const TOrmBin& bin, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    explicit Tfrm_Bin_AddEditDelete(services::Session& session, QWidget* parent = nullptr);

    QLineEdit* edt_BinName = nullptr;
    QLineEdit* edt_BinLocation = nullptr;
};

} // namespace vantorly
