#pragma once
// The "Sites" tab: the customer sites the workshop serves. The site list on
// top; for the selected site the items installed there with their money
// totals, and the site's documents, below; a status bar with three counts.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uMasterDetail.h"
#endif

#include <QColor>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;

namespace vantorly {

class TTotalsPanel;

class TSitesForm : public TMasterDetailView<TOrmSite> {
    Q_OBJECT
public:
    static constexpr int SiteListHeight = 593;
    static constexpr int FilterWidth = 225;

    // When the view makes its first load: at once (unlike the other tabs),
    // or once it is first shown, for a tab page that is not on screen yet
    // (the main window makes every tab's view before it shows itself).
    enum class TFirstLoad { AtCreation, WhenShown };

    explicit TSitesForm(QWidget* parent = nullptr, services::Session& session = services::TheSession(),
                        TFirstLoad firstLoad = TFirstLoad::AtCreation);
    ~TSitesForm() override;

    // ---- view operations -------------------------------------------------
    // Show only the documents, or the items and their totals, of one site
    // (none for 0), without a server call.
    void ShowSiteDocs(TID siteID);
    void ShowSiteItems(TID siteID);

    bool ActiveOnly() const { return activeOnly_; }
    TID RememberedSiteID() const { return RememberedID(); }
    TID CurrentSiteID() const { return CurrentID(); }
    const TIDDynArray& SiteIDs() const { return MasterIDs(); }
    TRecordList<TOrmSite>& SiteList() { return sites_.List(); }
    TRecordList<TOrmSiteItem>& ItemList() { return items_.List(); }
    TRecordList<TOrmSiteDoc>& DocList() { return docs_.List(); }
    // The amounts shown; zero where the label shows that it is out of range.
    Currency SubTotal() const;
    Currency VATAmount() const;
    Currency Total() const;

    // ---- column tables and row colour ---------------------------------------
    static std::vector<TColumnDef<TOrmSite>> SiteColumns();
    static std::vector<TColumnDef<TOrmSiteItem>> ItemColumns();
    static std::vector<TColumnDef<TOrmSiteDoc>> DocColumns();
    static std::optional<QColor> vstSitesBeforeCellPaint(const TOrmSite& site);

    // ---- event handlers --------------------------------------------------
    void vstSitesChange(int node);
    void vstSitesGetPopupMenu(const QPoint& globalPos);
    void vstDocsGetPopupMenu(const QPoint& globalPos);
    void vstDocsNodeDblClick(int node);
    void act_AddExecute();
    void act_EditExecute();
    void act_DeleteExecute();
    void act_DocAddExecute();
    void act_DocDeleteExecute();

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstSites = nullptr;
    TVirtualList* vstItems = nullptr;
    TVirtualList* vstDocs = nullptr;
    QSplitter* spl_Sites = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsItems = nullptr;
    QWidget* tsDocs = nullptr;
    TTotalsPanel* pnl_Totals = nullptr;
    QLabel* lbl_SubTotal = nullptr;
    QLabel* lbl_VAT = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_VAT_Label = nullptr;

    QAction* act_Add = nullptr;
    QAction* act_Edit = nullptr;
    QAction* act_Delete = nullptr;
    QAction* act_DocAdd = nullptr;
    QAction* act_DocDelete = nullptr;
    QAction* act_DocOpen = nullptr;
    QMenu* pum_Site = nullptr;
    QMenu* pum_Docs = nullptr;

protected:
    void MasterShown(TID siteID) override;
    void PrepareReload() override { firstLoadPending_ = false; }
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildForm();
    void showCounts();
    void showTotals();
    // The edit action on the selected site, and a double click on a row.
    void editSite(TOrmSite& site);

    services::Session& session_;
    // The view has no control for it: it always lists active sites.
    const bool activeOnly_ = true;
    // The first load waits for the first show, unless a reload came first.
    bool firstLoadPending_ = false;
    TListPane<TOrmSite> sites_;
    TOwnerList<TOrmSiteDoc> docs_;
    TOwnerList<TOrmSiteItem> items_;
};

} // namespace vantorly
