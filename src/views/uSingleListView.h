#pragma once
// The list part of a maintenance window (users, login log): the filter
// strip, one list 5 pixels from its edges and the status bar, on the view
// base. Its reload remembers the selected record, asks the window's one list
// call, fills the rows in the order received, selects the remembered record
// again (or the first row) and lets the window write its status texts.
// Unlike the tab views it does not apply the filter again: after a reload
// every row shows until the filter text changes.
#include "uListPane.h"
#include "uViewBase.h"

#include <QHBoxLayout>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace vantorly {

template <class R> class TSingleListView : public TViewBase {
public:
    using Records = std::vector<R>;
    // Fills the array and answers whether the server did.
    using FetchCall = std::function<bool(Records&)>;

    static constexpr int ListMargin = 5;

    TSingleListView(QWidget* parent, TListOptions options, std::vector<TColumnDef<R>> columns,
                    const QList<int>& panelWidths, FetchCall fetch, QString failMessage)
        : TViewBase(parent), pane_(this, std::move(options), std::move(columns)), fetch_(std::move(fetch)),
          failMessage_(std::move(failMessage)) {
        auto* frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("pnl_List"));
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(ListMargin, ListMargin, ListMargin, ListMargin);
        layout->addWidget(pane_.Tree());
        BuildFrame(frame, panelWidths);
        pane_.onChange = [this](int node) {
            if (const R* r = node >= 0 ? pane_.Record(node) : nullptr) rememberedID_ = currentID_ = r->ID;
        };
        AddList(pane_, true);
    }

    TListPane<R>& Pane() { return pane_; }
    TVirtualList* Tree() const { return pane_.Tree(); }
    TID RememberedID() const { return rememberedID_; }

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
    using TViewBase::SetPanel;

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
    TID rememberedID_ = 0;
    TID currentID_ = 0;
};

} // namespace vantorly
