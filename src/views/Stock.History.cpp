/*
 * Shows the level changes of one stock item in a modal list and hands back the job or site the
 * user picks from it. The view calls fetch(), which reads the moves, the site names and the item's
 * present level, and MakeRows() turns the moves into rows in the same order. After a load
 * showCounts() compares the newest row with stock_, so that order has to survive from the service
 * to the status bar. A pick travels through choose() into chosen_, which Execute() answers once
 * the window has closed.
 */
#include "Stock.History.h"

#include "uActions.h"
#include "uApplication.h"
#include "uMessages.h"
#include "uResources.h"
#include "uServiceAccess.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorly {

// ---- rows ------------------------------------------------------------------------

std::string TStockHistoryRow::SearchText() const {
    // Joins the texts a filter can match; the line number and the ID are left out. A rise of 3 on
    // job 12 gives a date followed by the reason, "+3", the level, "JOB 12" and the user, with
    // tabs between them.
    std::string s = Move.CreatedOnText();
    // The braced list holds its own copies of the strings, so the temporaries made by ChangeText()
    // and GeneralNumberText() stay valid for the whole loop.
    for (const std::string& part : {Move.Reason, TStockHistoryMain::ChangeText(Move.Change),
                                    GeneralNumberText(Move.LevelAfter), Source, Move.UserName}) {
        s += '\t'; // a filter text never runs from one column into the next
        s += part;
    }
    // Folding happens once, over the joined text, so a text compared with this result has to be in
    // capitals too.
    AsciiUpperInPlace(s);
    return s;
}

std::optional<TShowRecordRequest> TStockHistoryRow::ShownRecord() const {
    // An ID of 0 or less means that none is named. The job is tested first, as in MakeRows(), so
    // that the record opened is the one Source names when a move carries both IDs.
    if (Move.JobID > 0) return TShowRecordRequest{TShowRecordRequest::Kind::Job, Move.JobID};
    if (Move.SiteID > 0) return TShowRecordRequest{TShowRecordRequest::Kind::Site, Move.SiteID};
    return std::nullopt;
}

std::string TStockHistoryMain::ChangeText(double change) {
    std::string text = GeneralNumberText(change);
    // Zero gets no sign and a fall already brings its minus. The isfinite() test keeps the plus
    // off positive infinity, which would pass the second test; NaN fails both.
    if (std::isfinite(change) && change > 0) text.insert(text.begin(), '+');
    return text;
}

std::vector<TStockHistoryRow>
TStockHistoryMain::MakeRows(const TOrmStockMoveObjArray& moves,
                            const std::unordered_map<TID, std::string>& siteNames) {
    std::vector<TStockHistoryRow> rows;
    rows.reserve(moves.size());
    for (const TOrmStockMove& m : moves) {
        // The row holds its own copy of the move, so it stays valid after the caller's array is
        // gone. Source starts empty and stays so for a move with neither a job nor a site.
        TStockHistoryRow row{m.ID, m, {}};
        if (m.JobID > 0) {
            row.Source = "Job " + std::to_string(m.JobID);
        } else if (m.SiteID > 0) {
            // The map is const and may lack the site, hence find(). Site 7 reads "Site 7" both
            // when it is missing from the map and when its name is an empty string.
            const auto name = siteNames.find(m.SiteID);
            row.Source = name != siteNames.end() && !name->second.empty()
                             ? name->second
                             : "Site " + std::to_string(m.SiteID);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- column table ------------------------------------------------------------------

std::vector<TColumnDef<TStockHistoryRow>> TStockHistoryMain::HistoryColumns() {
    using R = TStockHistoryRow;
    // These small readers are captured by value in the table below, so the column functions remain
    // usable after this method returns.
    auto level = [](const R& r) { return r.Move.LevelAfter; };
    auto change = [](const R& r) { return r.Move.Change; };
    // Equal stamps (moves within one second) keep the server's order.
    auto byStamp = [](const R& r) { return r.Move.CreatedOn.value; };
    return {
        {"Date", 130, true, [](const R& r) { return r.Move.CreatedOnText(); }, CompareNumbersOn<R>(byStamp),
         ServerStampValue<R>([](const R& r) { return r.Move.CreatedOn; })},
        {"Reason", 130, true, [](const R& r) { return r.Move.Reason; },
         CompareStringsOn<R>([](const R& r) -> const std::string& { return r.Move.Reason; })},
        {"Change", 70, true, [change](const R& r) { return ChangeText(change(r)); },
         CompareDatesOn<R>(change), QuantityValue<R>(change)},
        {"Level After", 80, true, [level](const R& r) { return GeneralNumberText(level(r)); },
         CompareDatesOn<R>(level), QuantityValue<R>(level)},
        {"Job / Site", 160, true, [](const R& r) { return r.Source; }, CompareStringsOn<R>(&R::Source)},
        {"Line", 50, true, [](const R& r) { return r.Move.LineNo > 0 ? std::to_string(r.Move.LineNo) : ""; },
         CompareNumbersOn<R>([](const R& r) { return r.Move.LineNo; })},
        {"User", 110, true, [](const R& r) { return r.Move.UserName; },
         CompareStringsOn<R>([](const R& r) -> const std::string& { return r.Move.UserName; })},
        {"ID", 60, false, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
    };
}

// ---- creation ------------------------------------------------------------------------

TStockHistoryMain::TStockHistoryMain(const TOrmStock& stock, services::Session& session, QWidget* parent)
    : TMaintWindow(stock.Descr.empty()
                       ? QStringLiteral("Stock History - Item %1").arg(stock.ID)
                       : QStringLiteral("Stock History - %1").arg(QString::fromStdString(stock.Descr)),
                   parent),
      session_(session), stock_(stock) {
    // stock_ is a copy, so the caller's item need not outlive the window, but session_ is a
    // reference and must.
    setObjectName(QStringLiteral("StockHistoryMain"));
    using W = TStockHistoryMain;
    act_ShowSource = MakeAction(this, "act_ShowSource", QStringLiteral("&Show Job or Site"), ImageIndex::Ok,
                                &W::act_ShowSourceExecute);
    act_Close =
        MakeAction(this, "act_Close", QStringLiteral("&Close"), ImageIndex::Cancel, &W::act_CloseExecute);
    mnu_File = AddMenu(QStringLiteral("File"), "mnu_File", {act_ShowSource, nullptr, act_Close});
    AddToolButtons({act_ShowSource, act_Close});
    pum_StockHistory = new QMenu(this);
    pum_StockHistory->setObjectName(QStringLiteral("pum_StockHistory"));
    pum_StockHistory->addAction(act_ShowSource);

    view_ = new TSingleListView<TStockHistoryRow>(
        this,
        {.objectName = QStringLiteral("vstStockHistory"), .layoutName = QString::fromLatin1(LayoutName)},
        HistoryColumns(), {.panelWidths = {150, 150, 300}},
        [this](std::vector<TStockHistoryRow>& rows) { return fetch(rows); },
        QStringLiteral("Error loading stock history"));
    view_->setObjectName(QStringLiteral("StockHistoryView"));
    vstStockHistory = view_->Tree();
    // A node without a record is ignored. The pick goes straight to choose(), so a double click on
    // a row with nothing to show does nothing, while the action explains itself.
    view_->Pane().onDoubleClick = [this](int node) {
        if (const TStockHistoryRow* row = view_->Pane().Record(node)) choose(*row);
    };
    // "Show" names the record of the selected row, and stands disabled on a
    // row without one; the tool bar shows the same action.
    view_->SetPopup(view_->Pane(),
                    {.menu = pum_StockHistory,
                     .actions = {.edit = act_ShowSource},
                     .prepare =
                         [this] {
                             const TStockHistoryRow* row = view_->Pane().SelectedRecord();
                             const auto shown = row ? row->ShownRecord() : std::nullopt;
                             // The existing state is kept in the test, so this step can turn the
                             // action off but never on; whatever enables it has to run before.
                             act_ShowSource->setEnabled(act_ShowSource->isEnabled() && shown);
                             act_ShowSource->setText(
                                 row && shown
                                     ? QStringLiteral("&Show %1").arg(QString::fromStdString(row->Source))
                                     : QStringLiteral("&Show Job or Site"));
                         },
                     .sharedActions = true});
    // Set before the first Reload() below, so that the opening load fills the status bar as well.
    view_->onShown = [this] { showCounts(); };
    SetView(view_);
    vstStockHistory->setFocus();

    Guarded([this] { Reload(); });
}

std::optional<TShowRecordRequest> TStockHistoryMain::Execute(const TOrmStock& stock, QWidget* parent,
                                                             services::Session& session) {
    TStockHistoryMain window(stock, session, parent);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // The fixed area serves when there is no screen to ask. With it the window takes 1000 x 600
    // and moves to (12, 84), the area's centre (511, 383) less the window's own centre (499, 299).
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    window.resize(std::min(1000, area.width()), std::min(600, area.height()));
    window.move(area.center() - window.rect().center());
    window.exec();
    // Runs however the window was closed, while its view still exists. The result of exec() is not
    // needed, because chosen_ is set only when a record was picked.
    Guarded([&] { window.View()->SaveLayouts(); });
    return window.Chosen();
}

void TStockHistoryMain::Reload() { view_->Reload(); }

// Only a failed read of the moves fails the load, and rows is then left as it was. Missing site
// names or a missing current level still give a usable list.
bool TStockHistoryMain::fetch(std::vector<TStockHistoryRow>& rows) {
    TOrmStockMoveObjArray moves;
    if (!Need(session_.StockLedgerService).ListStockMoves(stock_.ID, moves)) return false;
    // Sites are named as their page names them; one list of them, and only
    // when a move names a site (a name that cannot be had shows the ID).
    std::unordered_map<TID, std::string> siteNames;
    if (std::any_of(moves.begin(), moves.end(), [](const TOrmStockMove& m) { return m.SiteID > 0; })) {
        // If this list cannot be read, siteNames stays empty and MakeRows() falls back to the IDs.
        // Should an ID come twice, emplace() keeps the first name.
        TOrmSiteObjArray sites;
        if (Need(session_.SiteService).ListSites(false, sites))
            for (const TOrmSite& s : sites)
                siteNames.emplace(s.ID, s.Name);
    }
    // The item's level now, for the status bar: the history was read first,
    // so a move in between shows as a difference rather than unseen.
    TOrmStock now;
    // Read into a separate object, so a failed read leaves the last known item in stock_ for the
    // status bar.
    if (Need(session_.StockService).ReadStock(stock_.ID, now)) stock_ = std::move(now);
    rows = MakeRows(moves, siteNames);
    return true;
}

void TStockHistoryMain::showCounts() {
    view_->SetPanel(0, QStringLiteral("Moves = %1").arg(vstStockHistory->NodeCount()));
    view_->SetPanel(
        1, QStringLiteral("Level = %1").arg(QString::fromStdString(GeneralNumberText(stock_.LevelCurr))));
    // The newest move's level is the item's level (an empty history: 0).
    const auto& rows = view_->Pane().RecordArray();
    // The front row is the newest move only while RecordArray() keeps the order in which fetch()
    // delivered the rows.
    const double end = rows.empty() ? 0.0 : rows.front().Move.LevelAfter;
    // NaN is unequal even to itself, so two levels that are both NaN need their own test to count
    // as agreeing. Other levels are compared exactly, without a tolerance.
    const bool agrees = end == stock_.LevelCurr || (std::isnan(end) && std::isnan(stock_.LevelCurr));
    // Written after each load, also when the levels agree, so that an old notice is cleared. A
    // front row of 7 against a current level of 9 reads "The history ends at 7".
    view_->SetPanel(
        2,
        agrees
            ? QString()
            : QStringLiteral("The history ends at %1").arg(QString::fromStdString(GeneralNumberText(end))));
}

// ---- actions -----------------------------------------------------------------------------

void TStockHistoryMain::choose(const TStockHistoryRow& row) {
    const auto shown = row.ShownRecord();
    if (!shown) return; // an edit or the opening level: nothing to show
    // Stored before accept() ends the modal run, since Execute() reads it right afterwards.
    chosen_ = shown;
    accept();
}

void TStockHistoryMain::act_ShowSourceExecute() {
    const TStockHistoryRow* row = view_->Pane().SelectedRecord();
    if (!row) {
        SayNoRecordSelected(this);
        return;
    }
    // Tested here to give a reason, as choose() would return without a word.
    if (!row->ShownRecord()) {
        ShowMessage(QStringLiteral("This move was not made on a job or a site"), this);
        return;
    }
    choose(*row);
}

// Leaves chosen_ empty, so Execute() answers no record.
void TStockHistoryMain::act_CloseExecute() { reject(); }

} // namespace vantorly
