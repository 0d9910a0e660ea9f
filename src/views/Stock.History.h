#pragma once
// The stock history window: the moves of one stock item's level, newest
// first (when, why, by how much, the level each left, the job or site line
// that moved it, who did it), as a list like every other (sort, filter,
// column chooser, layout saved). "Level After" is the running balance: read
// from the bottom row up it adds each change, and its top row is the level
// the item has now; the status bar shows the item's level as the server
// holds it, and says so when the history ends elsewhere (a level the server
// could not record, such as one that is not a number).
//
// A double click, Enter or "Show" on a row of a job or a site closes the
// window and answers that record, for the caller to show on its page.
#include "uMaintWindow.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uSingleListView.h"
#endif

#include "ViewForm.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;

namespace vantorly {

class TVirtualList;

// One row of the history: the move, and the job or site it names as the
// list shows it.
struct TStockHistoryRow {
    TID ID = 0; // the move's
    TOrmStockMove Move;
    // "Job 12", the site's name ("Site 7" when its name is unknown), or empty.
    std::string Source;

    std::string SearchText() const;
    // The record a double click shows: the job, else the site, else none.
    std::optional<TShowRecordRequest> ShownRecord() const;
};

class TStockHistoryMain : public TMaintWindow {
    Q_OBJECT
public:
    static constexpr const char* LayoutName = "vstStockHistory";

    // Runs the window modally over `stock` (its level as listed until the
    // first load reads it again), saves the list's layout and answers the
    // record the user chose to see, if any.
    static std::optional<TShowRecordRequest> Execute(const TOrmStock& stock, QWidget* parent,
                                                     services::Session& session = services::TheSession());

    TStockHistoryMain(const TOrmStock& stock, services::Session& session, QWidget* parent = nullptr);

    void Reload();

    static std::vector<TColumnDef<TStockHistoryRow>> HistoryColumns();
    // The rows of these moves in their order, with the sites' names.
    static std::vector<TStockHistoryRow> MakeRows(const TOrmStockMoveObjArray& moves,
                                                  const std::unordered_map<TID, std::string>& siteNames);
    // A change as the list shows it: "+3" for a rise, "-2" for a fall, a
    // level that is not a number as stored.
    static std::string ChangeText(double change);

    // ---- event handlers --------------------------------------------------
    void act_ShowSourceExecute();
    void act_CloseExecute();

    // The item as last read, and the record chosen to be shown.
    const TOrmStock& Stock() const { return stock_; }
    const std::optional<TShowRecordRequest>& Chosen() const { return chosen_; }
    TSingleListView<TStockHistoryRow>* ListView() const { return view_; }

    // ---- widgets -----------------------------------------------------------
    TVirtualList* vstStockHistory = nullptr;
    QAction* act_ShowSource = nullptr;
    QAction* act_Close = nullptr;
    QMenu* pum_StockHistory = nullptr;
    QMenu* mnu_File = nullptr;

private:
    bool fetch(std::vector<TStockHistoryRow>& rows);
    void showCounts();
    void choose(const TStockHistoryRow& row);

    services::Session& session_;
    TOrmStock stock_;
    std::optional<TShowRecordRequest> chosen_;
    TSingleListView<TStockHistoryRow>* view_ = nullptr;
};

} // namespace vantorly
