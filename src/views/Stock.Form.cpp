/*
 * Builds the stock view and ties its stock list, document list and picture pane together, with the
 * differences between the two stock views read from the config. The constructor takes the trees
 * from the two list panes, builds actions and layout around them, then connects events and the two
 * server queries. A selection change refreshes the actions and goes on to the base class, and the
 * MasterShown hook brings counts, picture and actions up to date. Dialog handlers call Reload when
 * the answer is mrOk, so lists change through a fresh load and not by local edits. The document
 * list's width is kept as a share of the window's width once one is given.
 */
#include "Stock.Form.h"

#include "Stock.History.h"
#include "uDocumentColumns.h"

#include "Doc.AddEditDelete.h"
#include "uDocumentActions.h"
#include "uPictureBox.h"

#include "uActions.h"
#include "uApplication.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uScanInput.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vantorly {

namespace {
// A splitter that says when its size changed, after it laid out its panes.
class TFollowingSplitter : public QSplitter {
public:
    // The callback must not be empty, because resizeEvent calls it without a test.
    TFollowingSplitter(Qt::Orientation orientation, std::function<void()> resized)
        : QSplitter(orientation), resized_(std::move(resized)) {}

protected:
    // The base class lays out the panes first; the callback then corrects their sizes. In the
    // other order the base layout would overwrite what placeDocList set. The setSizes call in
    // there moves the panes but not the splitter itself, so it does not lead back here.
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        resized_();
    }

private:
    std::function<void()> resized_;
};
} // namespace

// ---- column tables -----------------------------------------------------------

// Widths the design leaves open are chosen so that headers and typical
// values fit; ID and Unit keep the list's default.
std::vector<TColumnDef<TOrmStock>> TStockForm::StockColumns(bool withSerialNo) {
    using R = TOrmStock;
    // These helpers take a member pointer, so a column names its field once for the text and once
    // for the order.
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    auto level = [](double R::*m) { return [m](const R& r) { return GeneralNumberText(r.*m); }; };
    // The comparison gets the double member and not the cell's text; as text, 10 would sort before
    // 9.
    auto byLevel = [](double R::*m) { return CompareDatesOn<R>(m); };
    // Each entry gives the header, the width, a flag, the cell text and the sort order, and for
    // IDs, amounts, levels and stamps also a typed value. Prices are compared by their raw amount,
    // not by the text shown.
    std::vector<TColumnDef<R>> columns{
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"Category", 100, true, text(&R::Category), str(&R::Category)},
        {"Manufacturer", 100, true, text(&R::Manufact), str(&R::Manufact)},
        {"Model No", 100, true, text(&R::ModelNo), str(&R::ModelNo)},
        {"Description", 250, true, text(&R::Descr), str(&R::Descr)},
        {"Bin", 60, true, text(&R::Bin), str(&R::Bin)},
        {"Sale Price", 80, true, [](const R& r) { return r.SalePriceText(); },
         CompareNumbersOn<R>([](const R& r) { return r.SalePrice.raw(); }), MoneyValue<R>(&R::SalePrice)},
        {"Level", 60, true, level(&R::LevelCurr), byLevel(&R::LevelCurr), QuantityValue<R>(&R::LevelCurr)},
        {"Level Min", 70, true, level(&R::LevelMin), byLevel(&R::LevelMin), QuantityValue<R>(&R::LevelMin)},
        {"Level Max", 70, true, level(&R::LevelMax), byLevel(&R::LevelMax), QuantityValue<R>(&R::LevelMax)},
        {"Unit", 0, true, text(&R::StockUnit), str(&R::StockUnit)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        // The names' order is the statuses' order: Active, Discontinued, Obsolete.
        {"Status", 80, true, [](const R& r) { return r.StatusText(); },
         CompareStringsOn<R>([](const R& r) { return r.StatusText(); })},
        {"Supplier", 130, true, text(&R::Supplier), str(&R::Supplier)},
        {"Cost Price", 100, true, [](const R& r) { return r.CostPriceText(); },
         CompareNumbersOn<R>([](const R& r) { return r.CostPrice.raw(); }), MoneyValue<R>(&R::CostPrice)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.CreatedOnText(); }),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); },
         CompareStringsOn<R>([](const R& r) { return r.EditedOnText(); }), ServerStampValue<R>(&R::EditedOn)},
    };
    // Appended last, so the nineteen columns before it keep their positions in both views.
    if (withSerialNo) columns.push_back({"Serial No", 100, true, text(&R::SerialNo), str(&R::SerialNo)});
    return columns;
}

// The StockID member given here is also the one docs_ is constructed with, so the column shows the
// same ID that ties a document to its item.
std::vector<TColumnDef<TOrmStockDoc>> TStockForm::DocColumns() {
    return DocumentColumns<TOrmStockDoc>(QStringLiteral("File Name"), QStringLiteral("Stock ID"),
                                         &TOrmStockDoc::StockID);
}

// A level equal to the minimum counts as low: level 5 with minimum 5 is red, level 6 is blue. The
// isnan tests are needed because a comparison with NaN is false, which would turn such a row red.
std::optional<QColor> TStockForm::vstStockBeforeCellPaint(const TOrmStock& stock) {
    // Above the minimum, or a level that is not a number: blue; at or below: red.
    const bool enough =
        std::isnan(stock.LevelCurr) || std::isnan(stock.LevelMin) || stock.LevelCurr > stock.LevelMin;
    const QColor c = enough ? RowColourBlue : RowColourRed;
    if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
    return c;
}

// ---- creation --------------------------------------------------------------------

TStockForm::TStockForm(const TStockViewConfig& config, QWidget* parent, services::Session& session)
    : TMasterDetailView(parent, TRowWithoutRecord::ShowsNothing), config_(config), session_(session),
      stock_(this,
             {QStringLiteral("vstStock"), config.stockLayout, true, true, config.resetFlag,
              /*multiSelect*/ true},
             StockColumns(config.serialNoColumn)),
      docs_(this, {QStringLiteral("vstDocs"), config.docLayout}, DocColumns(), &TOrmStockDoc::StockID) {
    // The order below matters: buildForm puts the two trees into splitters, so they are fetched
    // first, and the tool button and popups need the actions that buildActions makes. The view
    // keeps a reference to the config, not a copy, so the config must outlive it.
    setObjectName(QString::fromLatin1(config.objectName));
    vstStock = stock_.Tree();
    vstDocs = docs_.Tree();
    buildActions();
    buildForm();
    AddToolButtons({act_StockHistory});

    stock_.SetRowColour(vstStockBeforeCellPaint);
    stock_.onChange = [this](int node) { vstStockChange(node); };
    stock_.EditOnDoubleClick([this](TOrmStock& stock) { editStock(stock); });
    docs_.onDoubleClick = [this](int) { vstDocsNodeDblClick(); };
    // The history is of one item: the record rule, as Edit has it.
    SetPopup(stock_, {pum_Stock, {act_Stock_Add, act_Stock_Edit, act_Stock_Delete}, [this] {
                          // Sets the history action again when the popup is prepared, by the same
                          // rule that updateBatchActions applies on a selection change.
                          EnableRecordActions({.edit = act_StockHistory}, stock_.SelectedCount());
                      }});
    SetPopup(docs_, {pum_Docs, {act_Doc_Add, act_Doc_Open, act_Doc_Delete}});
    SetItemLineKey(stock_, act_AddToJob);
    // A scanned label carries the model number or the serial number; the item
    // is selected, nothing opens.
    auto numbers = [](const TOrmStock& s) { return std::vector{s.ModelNo, s.SerialNo}; };
    ConnectScanInput(pnl_Filter, stock_.List(), TScanInput<TOrmStock>{numbers}, this);
    // The clicked row is translated to a node, since the two numberings can differ. An invalid
    // index becomes -1, which vstDocsNodeClick ignores.
    connect(vstDocs, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        Guarded([&] { vstDocsNodeClick(index.isValid() ? vstDocs->NodeOfRow(index.row()) : -1); });
    });

    // The query reads statusSet_ each time it runs, not when it is registered here. That is why
    // SetStatusSet needs no more than a new value and a Reload.
    SetMaster(
        stock_,
        [this](auto& a) { return Need(session_.StockService).ListStock(statusSet_, config_.stockType, a); },
        QStringLiteral("Error retrieving Stock"));
    // Documents are requested by a list of IDs, so one call can cover several stock items.
    AddDetail(
        docs_,
        [this](const TIDDynArray& ids, auto& a) { return Need(session_.StockDocService).ListDocs(ids, a); },
        QStringLiteral("Error retrieving Stock Documents"));
    // Gives the status panels their text now, without waiting for MasterShown.
    showCounts();
}

TStockForm::~TStockForm() = default;

// Reads config_ for the caption and place of the add-to-job entry. Actions and menus are children
// of the view, which deletes them with itself.
void TStockForm::buildActions() {
    act_Stock_Add =
        MakeAction(this, "act_Stock_Add", "&Add", ImageIndex::Add, &TStockForm::act_Stock_AddExecute);
    act_Stock_Edit =
        MakeAction(this, "act_Stock_Edit", "&Edit", ImageIndex::Edit, &TStockForm::act_Stock_EditExecute);
    act_Stock_Delete = MakeAction(this, "act_Stock_Delete", "&Delete", ImageIndex::Delete,
                                  &TStockForm::act_Stock_DeleteExecute);
    for (auto [a, hint] : {std::pair{act_Stock_Add, "Add a new stock item"},
                           std::pair{act_Stock_Edit, "Edit the selected stock item"},
                           std::pair{act_Stock_Delete, "Delete the selected stock item"}}) {
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
    }
    act_Doc_Add =
        MakeAction(this, "act_Doc_Add", "Add Document", ImageIndex::Add, &TStockForm::act_Doc_AddExecute);
    act_Doc_Delete = MakeAction(this, "act_Doc_Delete", "Delete Document", ImageIndex::Delete,
                                &TStockForm::act_Doc_DeleteExecute);
    // Shares its handler with the double click, so both open the selected document.
    act_Doc_Open = MakeAction(this, "act_Doc_Open", "&Open Document", &TStockForm::vstDocsNodeDblClick);
    // This ends with updateBatchActions while act_StockHistory is still null, which is why that
    // method tests the pointer before using it.
    buildBatchActions();
    act_ResetStockColumns = MakeAction(this, "act_ResetStockColumns", "Reset Stock Columns",
                                       &TStockForm::act_ResetStockColumnsExecute);
    act_AddToJob =
        MakeAction(this, "act_AddToJob", config_.addToJobCaption, &TStockForm::act_AddToJobExecute);
    MarkWrite(act_AddToJob);
    act_StockHistory = MakeAction(this, "act_StockHistory", QStringLiteral("Stock History..."),
                                  &TStockForm::act_StockHistoryExecute);
    act_StockHistory->setToolTip(QStringLiteral("Show how the selected item's level moved"));
    act_StockHistory->setStatusTip(act_StockHistory->toolTip());

    pum_Stock = new QMenu(this);
    pum_Stock->setObjectName(QStringLiteral("pum_Stock"));
    pum_Stock->addActions({act_Stock_Add, act_Stock_Edit, act_Stock_Delete});
    pum_Stock->addSeparator();
    pum_Stock->addAction(act_StockHistory);
    pum_Stock->addSeparator();
    // With addToJobLast false the entry stands between Stock History and Batch; with true it
    // closes the menu, after Reset.
    if (!config_.addToJobLast) {
        pum_Stock->addAction(act_AddToJob);
        pum_Stock->addSeparator();
    }
    QMenu* batch = pum_Stock->addMenu(QStringLiteral("Batch"));
    batch->setObjectName(QStringLiteral("pum_Stock_Batch"));
    batch->addActions({act_Batch_Bin, act_Batch_Category, act_Batch_Manufact, act_Batch_ModelNo,
                       act_Batch_Notes, act_Batch_Supplier, act_Batch_Unit});
    pum_Stock->addSeparator();
    QMenu* reset = pum_Stock->addMenu(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("pum_Stock_Reset"));
    reset->addAction(act_ResetStockColumns);
    if (config_.addToJobLast) {
        pum_Stock->addSeparator();
        pum_Stock->addAction(act_AddToJob);
    }

    pum_Docs = new QMenu(this);
    pum_Docs->setObjectName(QStringLiteral("pum_Docs"));
    pum_Docs->addActions({act_Doc_Open, act_Doc_Add, act_Doc_Delete});
}

// Needs vstStock and vstDocs to be set already. Panels made without a parent here get one when
// they are added to a splitter.
void TStockForm::buildForm() {
    pnl_Image = new QFrame;
    pnl_Image->setObjectName(QStringLiteral("pnl_Image"));
    pnl_Image->setFrameShape(QFrame::Panel);
    pnl_Image->setFrameShadow(config_.imageBevel);
    pnl_Image->setLineWidth(3);
    auto* imageLayout = new QVBoxLayout(pnl_Image);
    const int border = config_.imageBorder;
    imageLayout->setContentsMargins(border, border, border, border);
    Image1 = new TPictureBox(pnl_Image);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(config_.imageCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    Image1->setMinimumSize(1, 1); // a picture never widens the pane
    imageLayout->addWidget(Image1);

    // The callback uses spl_Docs itself, so it must not run before this assignment is done; resize
    // events come later, once the splitter is in use.
    spl_Docs = new TFollowingSplitter(Qt::Horizontal, [this] { placeDocList(); });
    spl_Docs->setObjectName(QStringLiteral("spl_Docs"));
    spl_Docs->setHandleWidth(5);
    spl_Docs->setChildrenCollapsible(false);
    spl_Docs->addWidget(vstDocs);
    spl_Docs->addWidget(pnl_Image);
    // The picture takes what the document list leaves.
    spl_Docs->setStretchFactor(0, 0);
    spl_Docs->setStretchFactor(1, 1);
    // Qt sends splitterMoved for a dragged handle, not for setSizes, so placeDocList does not feed
    // its rounded widths back into the share. A drag to 250 in a window 1000 wide stores 0.25.
    // While no share is given, the drag is kept as plain pixels in docWidth_.
    connect(spl_Docs, &QSplitter::splitterMoved, this, [this] {
        const int width = spl_Docs->sizes().value(0);
        if (docShare_ > 0 && window()->width() > 0)
            docShare_ = double(width) / window()->width();
        else
            docWidth_ = width;
    });

    spl_Stock = new QSplitter(Qt::Vertical, this);
    spl_Stock->setObjectName(QStringLiteral("spl_Stock"));
    spl_Stock->setHandleWidth(12);
    spl_Stock->setChildrenCollapsible(false);
    spl_Stock->addWidget(vstStock);
    spl_Stock->addWidget(spl_Docs);
    // With factors 0 and 1, height gained when the window grows goes to the lower half, and the
    // stock list keeps its own.
    spl_Stock->setStretchFactor(0, 0);
    spl_Stock->setStretchFactor(1, 1);
    spl_Stock->setSizes({400, 300});
    BuildFrame(spl_Stock, {200, 200, 50});
    // docShare_ is still 0 here, so placeDocList uses this width as it stands.
    docWidth_ = config_.docListWidth;
    placeDocList();
}

// A width of 300 in a window 1200 wide gives a share of 0.25, so the list becomes 480 wide when
// the window grows to 1920. If the window has no width yet, the share is 0 and the list stays at
// the given pixels.
void TStockForm::SetDocListWidth(int width) {
    docWidth_ = width;
    const int reference = window()->width();
    docShare_ = reference > 0 ? double(width) / reference : 0;
    placeDocList();
}

// Turns the share, or failing that the fixed width, into pane sizes. With width 300, a splitter
// 805 wide and a handle of 5, the panes get 300 and 500.
void TStockForm::placeDocList() {
    const int width = docShare_ > 0 ? int(std::lround(docShare_ * window()->width())) : docWidth_;
    // Keeps at least one pixel for the picture when the splitter is narrower than the wanted list,
    // as before its first layout: width 300 in a splitter of 200 gives a total of 301, not 195.
    // Without it the second size could be negative.
    const int total = std::max(spl_Docs->width() - spl_Docs->handleWidth(), width + 1);
    if (spl_Docs->sizes() != QList<int>{width, total - width}) spl_Docs->setSizes({width, total - width});
}

// ---- loading ----------------------------------------------------------------------

void TStockForm::SetStatusSet(TStockStatusSet statusSet) {
    // An unchanged set returns here and costs no reload. A changed one must be stored before
    // Reload, whose query reads it.
    if (statusSet == statusSet_) return;
    statusSet_ = statusSet;
    Reload();
}

// ---- the documents follow the selected item ------------------------------------------

void TStockForm::vstStockChange(int node) {
    // With multi-select the number of selected rows can change on its own, so the actions are set
    // on each change, before the base class deals with the documents.
    updateBatchActions();
    MasterChange(node);
}

// Reads the selection afresh for the actions and does not rely on vstStockChange having run.
void TStockForm::MasterShown(TID) {
    showCounts();
    RefreshPreview();
    updateBatchActions();
}

// The stock selection is left alone, so the batch actions need no update here.
void TStockForm::ShowStockDocs(TID stockID) {
    docs_.ShowOwner(stockID);
    showCounts();
    RefreshPreview();
}

// The qualifier is needed: inside the class the plain name finds this method, which takes no
// arguments, and the call would not compile.
void TStockForm::RefreshPreview() { vantorly::RefreshPreview(Image1, docs_); }

// Unlike RefreshPreview, this passes the session on to the preview.
void TStockForm::vstDocsNodeClick(int node) {
    if (node >= 0) PreviewClickedDocument(Image1, docs_.Record(node), this, session_);
}

// Works on the selected document, not on a node passed in, so the menu action can use it too.
// Nothing happens without a selection.
void TStockForm::vstDocsNodeDblClick() {
    // The general view checks that the service resolves before it fetches.
    if (const TOrmStockDoc* doc = docs_.SelectedRecord())
        OpenStockDocument(DocInfoOf(*doc), config_.stockType == stGeneral, this, session_);
}

// The first count includes stock rows hidden by the filter: 500 items filtered down to 20 still
// read 500. The second counts visible document rows only.
void TStockForm::showCounts() {
    SetPanel(0, QStringLiteral("Stock Records = %1").arg(vstStock->NodeCount()));
    SetPanel(1, QStringLiteral("Doc Records = %1").arg(vstDocs->VisibleCount()));
}

// ---- menus -------------------------------------------------------------------------

void TStockForm::vstStockGetPopupMenu(const QPoint& globalPos) { ShowPopup(stock_, globalPos); }
// Both popup handlers rely on the menus the constructor registered with SetPopup.
void TStockForm::vstDocsGetPopupMenu(const QPoint& globalPos) { ShowPopup(docs_, globalPos); }

// ---- actions -------------------------------------------------------------------------

void TStockForm::act_Stock_AddExecute() {
    // The editor is reached through the config's function pointer, so each view can bring its own.
    // Any answer but mrOk leaves the list as it is.
    if (config_.add(this, session_) == mrOk) Reload();
}

void TStockForm::act_Stock_EditExecute() {
    // SelectedOrSay gives null when there is no item to edit, and the dialog is then not opened.
    if (TOrmStock* stock = stock_.SelectedOrSay(this)) editStock(*stock);
}

void TStockForm::editStock(TOrmStock& stock) {
    // The dialog edits a copy; the listed item changes only with the reload
    // after the server accepted the change.
    if (config_.edit(stock, this, session_) == mrOk) Reload();
}

void TStockForm::act_Stock_DeleteExecute() {
    if (const TOrmStock* stock = stock_.SelectedOrSay(this))
        if (config_.remove(*stock, this, session_) == mrOk) Reload();
}

// The two views take the owner and word their messages differently: the
// general view the first selected stock row, the serialised view the item
// whose documents are shown.
void TStockForm::act_Doc_AddExecute() {
    const bool general = config_.stockType == stGeneral;
    const TID stockID = general ? stock_.SelectedID() : CurrentID();
    // Zero and negative IDs both mean that there is no item to attach a document to, so the dialog
    // is not opened.
    if (stockID <= 0) {
        ShowMessage(general ? QStringLiteral("Invalid Stock ID")
                            : QStringLiteral("Error getting stock stock record"),
                    this);
        return;
    }
    if (TStockDocAddEditDelete::Add(stockID, this, session_) == mrOk) Reload();
}

void TStockForm::act_Doc_DeleteExecute() {
    const TOrmStockDoc* doc = docs_.SelectedRecord();
    // Delete takes the document by reference, so a missing selection has to end here.
    if (!doc) {
        ShowMessage(config_.stockType == stGeneral ? QStringLiteral("Error getting selected stock document")
                                                   : QStringLiteral("Error getting selected document record"),
                    this);
        return;
    }
    if (TStockDocAddEditDelete::Delete(*doc, this, session_) == mrOk) Reload();
}

void TStockForm::act_StockHistoryExecute() {
    const TOrmStock* stock = stock_.SelectedOrSay(this);
    if (!stock) return;
    const std::optional<TShowRecordRequest> shown = TStockHistoryMain::Execute(*stock, this, session_);
    // The result is empty when no record was chosen, and a view without an onShowRecord handler
    // ignores the choice. There is no Reload, unlike after the editing dialogs.
    if (shown && onShowRecord) onShowRecord(*shown);
}

// Only sets the flag the config points to, which must not be null. The columns on screen stay as
// they are, hence the message about a restart.
void TStockForm::act_ResetStockColumnsExecute() {
    *config_.resetFlag = true;
    ShowMessage(QStringLiteral("Restart application for changes to take effect"), this);
}

} // namespace vantorly
