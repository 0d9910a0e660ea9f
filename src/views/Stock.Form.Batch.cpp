// The stock views' batch edits (one field of every selected item) and add
// to job (the first selected item onto a job). Both views use them alike.
#include "Stock.Form.h"

#include "Stock.AddToJob.h"
#include "Stock.Batch.h"
#include "uActions.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uVirtualList.h"

#include <QAction>

namespace vantorly {

const std::vector<TStockForm::TBatchField>& TStockForm::BatchFields() {
    using F = TStockForm;
    using R = TOrmStock;
    static const std::vector<TBatchField> fields{
        {&F::act_Batch_Bin, "act_Batch_Bin", "Bins", "Bin", "Bin", "Bin Batch Edit", &R::Bin, false},
        {&F::act_Batch_Category, "act_Batch_Category", "Categories", "Category", "Category",
         "Category Batch Edit", &R::Category, false},
        {&F::act_Batch_Manufact, "act_Batch_Manufact", "Manufacturers", "Manufact", "Manufacturer",
         "Manufacturer Batch Edit", &R::Manufact, false},
        {&F::act_Batch_ModelNo, "act_Batch_ModelNo", "Model Nos", "ModelNo", "Model", "Model Batch Edit",
         &R::ModelNo, false},
        {&F::act_Batch_Notes, "act_Batch_Notes", "Notes", "Notes", "Notes", "Notes Batch Edit", &R::Notes,
         true},
        {&F::act_Batch_Supplier, "act_Batch_Supplier", "Suppliers", "Supplier", "Supplier",
         "Supplier Batch Edit", &R::Supplier, false},
        {&F::act_Batch_Unit, "act_Batch_Unit", "Units", "StockUnit", "Unit", "Unit Batch Edit", &R::StockUnit,
         false},
    };
    return fields;
}

void TStockForm::buildBatchActions() {
    for (const TBatchField& f : BatchFields()) {
        this->*f.action = MakeAction(this, f.objectName, QString::fromLatin1(f.actionCaption),
                                     [this, &f] { BatchEdit(f); });
        MarkWrite(this->*f.action);
    }
    updateBatchActions();
}

void TStockForm::updateBatchActions() {
    const bool any = stock_.SelectedCount() > 0;
    for (const TBatchField& f : BatchFields())
        if (QAction* a = this->*f.action) a->setEnabled(any);
    // On the tool bar too, the history follows the popup's rule.
    if (act_StockHistory) EnableRecordActions({.edit = act_StockHistory}, stock_.SelectedCount());
}

TIDDynArray TStockForm::SelectedStockIDs() const {
    // Node order is list order; a hidden node keeps its selection.
    TIDDynArray ids;
    const TVirtualList* tree = stock_.Tree();
    for (int i = 0; i < tree->NodeCount(); ++i)
        if (tree->NodeAt(i).selected)
            if (const TOrmStock* s = stock_.Record(i)) ids.push_back(s->ID);
    return ids;
}

void TStockForm::BatchEdit(const TBatchField& f) {
    // The actions stand disabled without a selection; an empty list would
    // only be refused by the server.
    const TOrmStock* first = stock_.SelectedRecord();
    const TIDDynArray ids = SelectedStockIDs();
    if (!first || ids.empty()) return;
    const auto execute = f.memo ? &TBatch_Stock_Memo::Execute : &TBatch_Stock_Combo::Execute;
    if (execute(f.field, ids, first->*f.member, QString::fromLatin1(f.label), QString::fromLatin1(f.caption),
                this, session_) == mrOk)
        Reload();
}

void TStockForm::act_AddToJobExecute() {
    const TOrmStock* stock = stock_.SelectedRecord();
    if (!stock) {
        ShowMessage(QStringLiteral("Invlid Stock ID"), this);
        return;
    }
    if (Tfrm_Stock_AddToJob::Execute(*stock, this, session_) == mrOk) Reload();
}

} // namespace vantorly
