/*
 * Supplies the settings that make the shared stock view show serialised stock; TStockForm does all
 * the work with them.
 */
#include "SerStock.Form.h"

#include "Stock.Ser.AddEditDelete.h"
#include "uProgramState.h"

namespace vantorly {

const TStockViewConfig& TSerStockForm::ViewSettings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the base class. The designated initialisers must follow the field order.
    static const TStockViewConfig config{
        .objectName = "SerStockForm",
        .stockType = stSerialized,
        .stockLayout = QStringLiteral("vstSerStock"),
        .docLayout = QStringLiteral("vstSerDocs"),
        .resetFlag = &SerStockResetLayout,
        .serialNoColumn = true,
        .docListWidth = 871,
        .addToJobCaption = QStringLiteral("Add to Job"),
        .addToJobLast = true,
        .imageBevel = QFrame::Raised,
        .imageBorder = 0,
        .imageCentred = false,
        .add = &Tfrm_SerStock_AddEditDelete::Add,
        .edit = &Tfrm_SerStock_AddEditDelete::Edit,
        .remove = &Tfrm_SerStock_AddEditDelete::Delete,
    };
    return config;
}

TSerStockForm::TSerStockForm(QWidget* parent, services::Session& session)
    : TStockForm(ViewSettings(), parent, session) {}

} // namespace vantorly
