#pragma once
// The views of one list (users, login log, bins, suppliers): the filter
// strip, the list and the status bar, on the view base. Its reload
// remembers the selected record, asks the view's one list call, fills the
// rows in the order received, selects the remembered record again (or the
// first row) and lets the window write its status texts. Unlike the tab
// views it does not apply the filter again: after a reload every row shows
// until the filter text changes (the filter box keeps its text).
//
// Base is the view base, or a class on it that adds what several such
// views share (the actions of the bins and suppliers windows).
#include "uListPane.h"
#include "uViewBase.h"

#include "uFilterStrip.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace vantorly {

// How the view lays out its list.
struct TSingleListFrame {
    // The status bar's panels; none: one text filling it.
    QList<int> panelWidths = {};
    // Blank pixels between the list and the view's edges; with 0 the list
    // is the view's content itself.
    int listMargin = 5;
    // A fixed width of the filter box; 0: the strip's own.
    int filterWidth = 0;
};

template <class R, class Base = TViewBase> class TSingleListView : public Base {
public:
    using Records = std::vector<R>;
    // Fills the array and answers whether the server did.
    using FetchCall = std::function<bool(Records&)>;

    template <class... BaseArgs>
    TSingleListView(QWidget* parent, TListOptions options, std::vector<TColumnDef<R>> columns,
                    const TSingleListFrame& frame, FetchCall fetch, QString failMessage,
                    BaseArgs&&... baseArgs)
        : Base(parent, std::forward<BaseArgs>(baseArgs)...),
          pane_(this, std::move(options), std::move(columns)), fetch_(std::move(fetch)),
          failMessage_(std::move(failMessage)) {
        QWidget* content = pane_.Tree();
        if (frame.listMargin > 0) {
            content = new QWidget(this);
            content->setObjectName(QStringLiteral("pnl_List"));
            auto* layout = new QHBoxLayout(content);
            const int m = frame.listMargin;
            layout->setContentsMargins(m, m, m, m);
            layout->addWidget(pane_.Tree());
        }
        this->BuildFrame(content, frame.panelWidths);
        if (frame.filterWidth > 0) this->pnl_Filter->edt_Filter->setFixedWidth(frame.filterWidth);
        this->AddList(pane_, true);
    }

    TListPane<R>& Pane() { return pane_; }
    const TListPane<R>& Pane() const { return pane_; }
    TVirtualList* Tree() const { return pane_.Tree(); }

    // The records of the rows selected and shown, in list order: what an
    // action on "the selected rows" works on (a row hidden by the filter
    // stays selected but is not acted on).
    std::vector<const R*> SelectedShown() const {
        std::vector<const R*> out;
        const TVirtualList* tree = pane_.Tree();
        for (int i = 0; i < tree->NodeCount(); ++i) {
            const TVirtualList::Node& n = tree->NodeAt(i);
            if (n.selected && !n.filtered && n.record) out.push_back(static_cast<const R*>(n.record));
        }
        return out;
    }

    // The window's status texts, after every reload.
    std::function<void()> onShown;
    using Base::SetPanel;

protected:
    // The selected record (0 for none) is the one to select again.
    void PrepareReload() override { rememberedID_ = pane_.SelectedID(); }
    void FetchAll() override { pane_.Fetch(fetch_, failMessage_, this); }
    void ShowFetched() override {
        pane_.Fill();
        pane_.List().RestoreSelection(rememberedID_, currentID_);
        if (onShown) onShown();
    }

private:
    TListPane<R> pane_;
    FetchCall fetch_;
    QString failMessage_;
    // The record to select again, and the one selected (RestoreSelection
    // sets both).
    TID rememberedID_ = 0;
    TID currentID_ = 0;
};

} // namespace vantorly
