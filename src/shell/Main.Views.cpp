// The views hosted on the main window's tab pages. A view that is built is
// created here in one line; until then its case returns null.
#include "Main.Form.h"

#include "Clients.Form.h"
#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "SerStock.Form.h"
#include "Sites.Form.h"
#include "uViewBase.h"

#include "Session.h"

namespace vantorly {

namespace {

TViewForm* createView(TTabView view, QWidget* page) {
    switch (view) {
    case TTabView::Jobs:
        return new TJobsForm(page);
    case TTabView::GenStock:
        return new TGenStockForm(page);
    case TTabView::SerStock:
        return new TSerStockForm(page);
    case TTabView::Clients:
        return new TClientsForm(page);
    case TTabView::Sites:
        // Its own first load would come before the window shows; it waits
        // until its page is shown, which reloads it anyway.
        return new TSitesForm(page, services::TheSession(), TSitesForm::TFirstLoad::WhenShown);
    }
    return nullptr;
}

} // namespace

// A user whose role only reads gets the views' write actions disabled from
// the start.
TViewForm* CreateTabView(TTabView view, QWidget* page) {
    TViewForm* form = createView(view, page);
    if (auto* base = dynamic_cast<TViewBase*>(form)) base->ApplyRole(services::TheSession());
    return form;
}

} // namespace vantorly
