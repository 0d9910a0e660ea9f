/*
 * Shows the sites in an upper list and, in tabs below it, the items with their money totals and
 * the documents of the selected site. The constructor builds the widgets, then registers one load
 * call for the sites and one for each lower list; Reload runs them. A change of selection goes
 * through MasterChange, and MasterShown then refreshes the totals and the status counts from the
 * rows on show. Dialog actions change nothing in the lists themselves: they call Reload when the
 * dialog answers mrOk.
 */
#include "Sites.Form.h"

#include "uDocumentColumns.h"
#include "uItemColumns.h"

#include "Doc.AddEditDelete.h"
#include "Site.AddEditDelete.h"
#include "uDocumentActions.h"
#include "uActions.h"
#include "uApplication.h"
#include "uFilterStrip.h"
#include "uMessages.h"
#include "uModalResult.h"
#include "uProgramState.h"
#include "uResources.h"
#include "uServiceAccess.h"
#include "uTotalsPanel.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

namespace vantorly {

// ---- column tables -----------------------------------------------------------

std::vector<TColumnDef<TOrmSite>> TSitesForm::SiteColumns() {
    using R = TOrmSite;
    // Both helpers take the same member pointer, so a text column sorts on exactly the field it
    // displays.
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    // Time stamps compare by their texts: the pattern sorts chronologically.
    auto stamp = [](std::string (R::*t)() const) {
        // t is captured by value because the comparer outlives this call; a reference to the
        // parameter would dangle once stamp returns.
        return TColumnCompare<R>(CompareStringsOn<R>([t](const R& r) { return (r.*t)(); }));
    };
    // ID compares as a number although it is shown as text: by text, 10 would sort before 9.
    return {
        {"ID", 40, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"Name", 250, true, text(&R::Name), str(&R::Name)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); }, stamp(&R::CreatedOnText),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); }, stamp(&R::EditedOnText),
         ServerStampValue<R>(&R::EditedOn)},
        {"Active", 0, true, [](const R& r) { return std::string(YesNoText(r.IsActive)); },
         CompareFlagsOn<R>(&R::IsActive)},
    };
}

// The namespace is spelled out because the plain name would find this member function, which hides
// the template of the same name.
std::vector<TColumnDef<TOrmSiteItem>> TSitesForm::ItemColumns() {
    return vantorly::ItemColumns<TOrmSiteItem>(&TOrmSiteItem::SiteID);
}

std::vector<TColumnDef<TOrmSiteDoc>> TSitesForm::DocColumns() {
    return DocumentColumns<TOrmSiteDoc>(QStringLiteral("Orig File Name"), QStringLiteral("Job ID"),
                                        &TOrmSiteDoc::SiteID);
}

std::optional<QColor> TSitesForm::vstSitesBeforeCellPaint(const TOrmSite& site) {
    const QColor c = site.IsActive ? RowColourGreen : RowColourRed;
    if (!c.isValid()) return std::nullopt; // colours not set yet (no main window)
    return c;
}

// ---- money -------------------------------------------------------------------

Currency TSitesForm::SubTotal() const { return pnl_Totals->Shown().subTotal.value_or(Currency()); }
// Each of the three amounts falls back to zero when the panel holds no value for it, so a caller
// cannot tell that case from a true zero.
Currency TSitesForm::VATAmount() const { return pnl_Totals->Shown().vat.value_or(Currency()); }
Currency TSitesForm::Total() const { return pnl_Totals->Shown().total.value_or(Currency()); }

// ---- creation ---------------------------------------------------------------------

TSitesForm::TSitesForm(QWidget* parent, services::Session& session, TFirstLoad firstLoad)
    : TMasterDetailView(parent, TRowWithoutRecord::KeepsShown), session_(session),
      sites_(this, {QStringLiteral("vstSites"), QStringLiteral("vstSites")}, SiteColumns()),
      // The jobs view's layout files: the two views share them.
      docs_(this,
            {.objectName = QStringLiteral("vstDocs"),
             .layoutName = QStringLiteral("vstJobDocs"),
             .sortPictures = false},
            DocColumns(), &TOrmSiteDoc::SiteID),
      items_(this,
             {.objectName = QStringLiteral("vstItems"),
              .layoutName = QStringLiteral("vstJobItems"),
              .sortable = false,
              .columnChooser = false},
             ItemColumns(), &TOrmSiteItem::SiteID) {
    setObjectName(QStringLiteral("SitesForm"));
    setWindowTitle(QStringLiteral("Sites"));
    // The panes create the list controls; these members only point at them. They must be set
    // before buildForm, which places them in the splitter and the tabs.
    vstSites = sites_.Tree();
    vstDocs = docs_.Tree();
    vstItems = items_.Tree();
    // Has to come before the SetPopup calls below, which take the menus and actions by their
    // current pointer values.
    buildActions();
    // Creates pnl_Totals, which showTotals uses without a check, so it must run before anything is
    // loaded or shown.
    buildForm();

    sites_.SetRowColour(vstSitesBeforeCellPaint);
    sites_.onChange = [this](int node) { vstSitesChange(node); };
    sites_.EditOnDoubleClick([this](TOrmSite& site) { editSite(site); });
    docs_.onDoubleClick = [this](int node) { vstDocsNodeDblClick(node); };
    SetPopup(sites_, {pum_Site, {act_Add, act_Edit, act_Delete}});
    SetPopup(docs_, {pum_Docs, {act_DocAdd, act_DocOpen, act_DocDelete}});

    // The lambda captures the view and not the flag, so each load uses the value activeOnly_ has
    // at that moment.
    SetMaster(
        sites_, [this](auto& a) { return Need(session_.SiteService).ListSites(activeOnly_, a); },
        QStringLiteral("Error retrieving Sites"));
    // Detail calls take a list of site IDs, so one call can bring the rows of several sites. The
    // pane then picks out those of the selected site by the SiteID member it was constructed with.
    AddDetail(
        docs_,
        [this](const TIDDynArray& ids, auto& a) { return Need(session_.SiteDocService).ListDocs(ids, a); },
        QStringLiteral("Error retrieving Site Documents"));
    AddDetail(
        items_,
        [this](const TIDDynArray& ids, auto& a) {
            return Need(session_.SiteItemService).ListSiteItems(ids, a);
        },
        QStringLiteral("Error retrieving Site Item"));
    // The first load belongs to the creation (or to the first show); an
    // error of it (the server gone) is shown and the view stays, empty, for
    // the next refresh.
    if (firstLoad == TFirstLoad::WhenShown)
        firstLoadPending_ = true;
    else
        Guarded([this] { Reload(); });
}

void TSitesForm::showEvent(QShowEvent* event) {
    TMasterDetailView::showEvent(event);
    // After the event: whoever showed the view (the main window showing its
    // tab page) may reload it straight away, and that load is the first.
    if (firstLoadPending_)
        QTimer::singleShot(0, this, [this] {
            // Tested again when the timer fires, since a load may have happened after the event.
            // The zero delay runs this once control is back in the event loop, and with the view
            // as context object the call is dropped if the view is destroyed first.
            if (firstLoadPending_) Guarded([this] { Reload(); });
        });
}

TSitesForm::~TSitesForm() = default;

void TSitesForm::buildActions() {
    act_Add = MakeAction(this, "act_Add", "&Add", ImageIndex::Add, &TSitesForm::act_AddExecute);
    act_Edit = MakeAction(this, "act_Edit", "&Edit", ImageIndex::Edit, &TSitesForm::act_EditExecute);
    act_Delete =
        MakeAction(this, "act_Delete", "&Delete", ImageIndex::Delete, &TSitesForm::act_DeleteExecute);
    act_DocAdd = MakeAction(this, "act_DocAdd", "Add Doc", &TSitesForm::act_DocAddExecute);
    act_DocDelete = MakeAction(this, "act_DocDelete", "Delete Doc", &TSitesForm::act_DocDeleteExecute);
    // Open shares the double-click handler and passes the first selected row, so with several rows
    // selected only that one is opened.
    act_DocOpen = MakeAction(this, "act_DocOpen", QStringLiteral("&Open Doc"),
                             [this] { vstDocsNodeDblClick(docs_.Tree()->FirstSelectedNode()); });

    // The menus show the same action objects that SetPopup receives, so enabling or disabling an
    // action shows in its menu entry too.
    pum_Site = new QMenu(this);
    pum_Site->setObjectName(QStringLiteral("pum_Site"));
    pum_Site->addActions({act_Add, act_Edit, act_Delete});
    pum_Docs = new QMenu(this);
    pum_Docs->setObjectName(QStringLiteral("pum_Docs"));
    pum_Docs->addActions({act_DocOpen, act_DocAdd, act_DocDelete});
}

void TSitesForm::buildForm() {
    // Two stacked 5-pixel splitters in the form: one handle of their height.
    spl_Sites = new QSplitter(Qt::Vertical, this);
    spl_Sites->setObjectName(QStringLiteral("spl_Sites"));
    spl_Sites->setHandleWidth(10);
    // Keeps the user from dragging either part down to nothing.
    spl_Sites->setChildrenCollapsible(false);
    spl_Sites->addWidget(vstSites);

    PageControl1 = new QTabWidget(spl_Sites);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    pnl_Totals = new TTotalsPanel;
    // The labels belong to the panel; the form only keeps pointers to them and must not delete
    // them.
    lbl_SubTotal = pnl_Totals->lbl_SubTotal;
    lbl_VAT = pnl_Totals->lbl_VAT;
    lbl_Total = pnl_Totals->lbl_Total;
    lbl_VAT_Label = pnl_Totals->lbl_VAT_Label;
    tsItems = AddListTab(PageControl1, "tsItems", QStringLiteral("Items"), vstItems, pnl_Totals);
    tsDocs = AddListTab(PageControl1, "tsDocs", QStringLiteral("Docs"), vstDocs);
    PageControl1->setCurrentIndex(0);

    spl_Sites->addWidget(PageControl1);
    // Stretch 0 against 1: when the window grows, the extra height goes to the tabs and the site
    // list keeps its own.
    spl_Sites->setStretchFactor(0, 0);
    spl_Sites->setStretchFactor(1, 1);
    // Starting heights only. If they do not add up to the splitter's real height, Qt shares out
    // the difference by their relative weight.
    spl_Sites->setSizes({SiteListHeight, 300});
    BuildFrame(spl_Sites, {200, 200, 200});
    pnl_Filter->edt_Filter->setFixedWidth(FilterWidth);
}

// ---- the lower lists follow the selected site --------------------------------------

void TSitesForm::vstSitesChange(int node) { MasterChange(node); }

// The ID is not needed, because both calls read the rows the lower lists now show.
void TSitesForm::MasterShown(TID) {
    showTotals();
    showCounts();
}

void TSitesForm::ShowSiteDocs(TID siteID) { docs_.ShowOwner(siteID); }

// The totals are summed from the shown items, so they must be recomputed after the owner changes,
// not before. Documents carry no amounts, which is why ShowSiteDocs has no such step.
void TSitesForm::ShowSiteItems(TID siteID) {
    items_.ShowOwner(siteID);
    showTotals();
}

// Adds up the line totals of the shown items only: lines of 10.00 and 5.50 give a subtotal of
// 15.50. The VAT rate is asked for at each refresh and not kept in the view.
void TSitesForm::showTotals() {
    TMoneySum subTotal;
    items_.ForEachShown([&](const TOrmSiteItem& item) { subTotal.Add(item.LineTotal()); });
    pnl_Totals->ShowTotals(subTotal, ConfiguredVATRate());
}

// Sites are counted with the rows a filter hides: 12 sites filtered down to 3 still read 12. The
// lower lists count visible rows, since they may hold rows of other sites as well.
void TSitesForm::showCounts() {
    SetPanel(0, QStringLiteral("Site Records = %1").arg(vstSites->NodeCount()));
    SetPanel(1, QStringLiteral("Item Records = %1").arg(vstItems->VisibleCount()));
    SetPanel(2, QStringLiteral("Doc Records = %1").arg(vstDocs->VisibleCount()));
}

// ---- menus -----------------------------------------------------------------------

void TSitesForm::vstSitesGetPopupMenu(const QPoint& globalPos) { ShowPopup(sites_, globalPos); }
void TSitesForm::vstDocsGetPopupMenu(const QPoint& globalPos) { ShowPopup(docs_, globalPos); }

// Reached by a double click and by the Open action; the owner kind marks the record as a site's
// document.
void TSitesForm::vstDocsNodeDblClick(int node) {
    OpenNamedDocument(TDocOwnerKind::Site, docs_.Record(node), this, session_);
}

// ---- actions -------------------------------------------------------------------

void TSitesForm::act_AddExecute() {
    // Any answer but mrOk leaves the lists as they are and saves a server call.
    if (Tfrm_Site_AddEditDelete::Add(this, session_) == mrOk) Reload();
}

void TSitesForm::act_EditExecute() {
    // Without a selection the pointer is null and no dialog opens.
    if (TOrmSite* site = sites_.SelectedOrSay(this)) editSite(*site);
}

// Used by the Edit action and by a double click. The site is a record of the list itself, so do
// not touch the reference after Reload, which may replace the records.
void TSitesForm::editSite(TOrmSite& site) {
    if (Tfrm_Site_AddEditDelete::Edit(site, this, session_) == mrOk) Reload();
}

void TSitesForm::act_DeleteExecute() {
    if (const TOrmSite* site = sites_.SelectedOrSay(this))
        if (Tfrm_Site_AddEditDelete::Delete(*site, this, session_) == mrOk) Reload();
}

// The site of the first selected row, 0 when none: the dialog takes it as it is.
void TSitesForm::act_DocAddExecute() {
    // The new document appears through a full reload, as the documents are fetched as a detail of
    // the sites.
    if (TSite_Doc_AddEditDelete::Add(sites_.SelectedID(), this, session_) == mrOk) Reload();
}

// Nothing to do without a selected document.
void TSitesForm::act_DocDeleteExecute() {
    if (const TOrmSiteDoc* doc = docs_.SelectedRecord())
        if (TSite_Doc_AddEditDelete::Delete(*doc, this, session_) == mrOk) Reload();
}

} // namespace vantorly
