/*
 * Configures the shared stock view for general stock; the class adds only a settings table and a
 * constructor that hands it to the base.
 */
#include "GenStock.Form.h"

#include "Stock.Gen.AddEditDelete.h"
#include "uProgramState.h"

namespace vantorly {

const TStockViewConfig& TGenStockForm::ViewSettings() {
    // Static, so the returned reference stays valid after the call. The reset flag is held by
    // address, so its current value can be read later.
    static const TStockViewConfig config{
        .objectName = "GenStockForm",
        .stockType = stGeneral,
        .stockLayout = QStringLiteral("vstGenStock"),
        .docLayout = QStringLiteral("vstGenDocs"),
        .resetFlag = &GenStockResetLayout,
        .serialNoColumn = false,
        .docListWidth = 876,
        .addToJobCaption = QStringLiteral("Add To Job ..."),
        .addToJobLast = false,
        .imageBevel = QFrame::Sunken,
        .imageBorder = 10,
        .imageCentred = true,
        .add = &Tfrm_GenStock_AddEditDelete::Add,
        .edit = &Tfrm_GenStock_AddEditDelete::Edit,
        .remove = &Tfrm_GenStock_AddEditDelete::Delete,
    };
    return config;
}

TGenStockForm::TGenStockForm(QWidget* parent, services::Session& session)
    : TStockForm(ViewSettings(), parent, session) {}

} // namespace vantorly
