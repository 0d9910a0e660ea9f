/*
 * Sets up the stock view for general stock and adds a low-stock switch and a reorder report to its
 * popup menu. The switch works through the filter: toggling it runs the filter again, and
 * ApplyFilter then hides more rows after the base class has applied the text.
 */
#include "GenStock.Form.h"

#include "Stock.Gen.AddEditDelete.h"
#include "uProgramState.h"
#include "uReorderPrint.h"
#include "uVirtualList.h"

#include "StockLevels.h"

#include <QAction>
#include <QMenu>

namespace vantorly {

const TStockViewConfig& TGenStockForm::ViewSettings() {
    // Built on the first call and shared from then on, so the reference stays valid for as long as
    // the program runs.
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
    : TStockForm(ViewSettings(), parent, session), session_(session) {
    act_StockLowOnly = MakeAction(this, "act_StockLowOnly", QStringLiteral("At or Below Minimum"),
                                  &TGenStockForm::act_StockLowOnlyExecute);
    act_StockLowOnly->setCheckable(true);
    act_ReorderReport = MakeAction(this, "act_ReorderReport", QStringLiteral("Reorder Report..."),
                                   &TGenStockForm::act_ReorderReportExecute);
    for (auto [a, hint] :
         {std::pair{act_StockLowOnly, "Show only the items at or below their minimum level"},
          std::pair{act_ReorderReport, "Print the items at or below their minimum level by supplier"}}) {
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
    }
    // A group of their own before the "Reset" submenu's separator.
    QAction* before = nullptr;
    const QList<QAction*> entries = pum_Stock->actions();
    // If the separator is entry 4 and the submenu entry 5, before becomes entry 4. The menu then
    // reads separator, the two new actions, old separator, submenu. Without such a submenu before
    // stays null and Qt appends the actions at the end.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->menu() && entries[i]->menu()->objectName() == QLatin1String("pum_Stock_Reset"))
            before = i > 0 && entries[i - 1]->isSeparator() ? entries[i - 1] : entries[i];
    pum_Stock->insertActions(before, {act_StockLowOnly, act_ReorderReport});
    pum_Stock->insertSeparator(act_StockLowOnly);
    AddToolButtons({act_ReorderReport});
}

void TGenStockForm::ApplyFilter(const std::string& upperText) {
    TStockForm::ApplyFilter(upperText);
    // The action is null until the constructor has made it.
    if (!act_StockLowOnly || !act_StockLowOnly->isChecked()) return;
    // Outside a bracket each SetFiltered that changes a row would refresh the list by itself.
    vstStock->BeginUpdate();
    for (int i = 0; i < vstStock->NodeCount(); ++i) {
        // Rows the text filter has hidden stay hidden, so an item must pass both tests.
        if (vstStock->NodeAt(i).filtered) continue;
        const TOrmStock* stock = StockList().Record(i);
        if (!stock || !IsAtOrBelowMinimum(*stock)) vstStock->SetFiltered(i, true);
    }
    vstStock->EndUpdate();
}

void TGenStockForm::act_StockLowOnlyExecute() { edt_FilterChange(); }

void TGenStockForm::act_ReorderReportExecute() { PreviewReorderReport(session_, this); }

} // namespace vantorly
