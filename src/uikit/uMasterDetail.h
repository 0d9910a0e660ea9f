#pragma once
// The base of the views with a master list and lists that follow its
// selected row (jobs with their items and documents, sites with theirs, stock
// items with their documents). A reload lists the masters, collects their
// IDs and lists the dependent records of all of them with one call per
// list; selecting another master only filters the dependent lists, without
// a server call. A view gives its lists, their calls and what follows the
// shown master (totals, counts, the preview); the rules are here.
#include "uListPane.h"
#include "uViewBase.h"
#include "uVirtualList.h"

#include "SharedArrays.h"

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorly {

// What a change to a master row without a record does (the list reports a
// row it holds no record for).
enum class TRowWithoutRecord {
    // A change to no master: the view remembers 0 and the dependent lists
    // show nothing (jobs, stock).
    ShowsNothing,
    // No change: the view keeps the master it remembers and shows (sites).
    KeepsShown,
};

template <class M> class TMasterDetailView : public TViewBase {
public:
    // The master selected last, which a reload selects again while it is
    // listed, and the master whose dependents are shown; a change of the
    // selection and a reload set both.
    TID RememberedID() const { return rememberedID_; }
    TID CurrentID() const { return currentID_; }
    // The masters of the last reload, in server order: the dependent lists
    // were asked for theirs. None when the master list failed.
    const TIDDynArray& MasterIDs() const { return masterIDs_; }

    // Selects the remembered master again (or, with none remembered, the
    // first row shown).
    void RestoreSelection() { master_->List().RestoreSelection(rememberedID_, currentID_); }
    // Filters every dependent list to this master (none for 0), then shows
    // what follows it.
    void ShowMaster(TID masterID) {
        for (const Detail& d : details_)
            d.showOwner(masterID);
        MasterShown(masterID);
    }

    // Selects the listed master with this ID alone, scrolled into view, and
    // shows its dependents; a filter text that hides it is emptied first.
    bool ShowRecord(TID id) override {
        if (!master_ || id <= 0) return false;
        TVirtualList* tree = master_->Tree();
        const int node = master_->List().FindNode(id);
        if (node < 0) return false;
        // The filter shows every row again; emptying it keeps the nodes.
        if (tree->NodeAt(node).filtered) btn_FilterClearClick();
        if (tree->NodeAt(node).filtered) return false;
        tree->ClearSelectionNodes();
        tree->SetFocusedNode(node); // scrolls it into view
        tree->SelectNode(node);
        rememberedID_ = currentID_ = id;
        ShowMaster(id);
        tree->setFocus(Qt::OtherFocusReason);
        return true;
    }

protected:
    template <class R> using ListCall = std::function<bool(std::vector<R>&)>;
    template <class D> using DetailCall = std::function<bool(const TIDDynArray& masterIDs, std::vector<D>&)>;

    TMasterDetailView(QWidget* parent, TRowWithoutRecord rowWithoutRecord)
        : TViewBase(parent), rowWithoutRecord_(rowWithoutRecord) {}

    // The master list, the one the filter strip filters, and its list call.
    void SetMaster(TListPane<M>& master, ListCall<M> call, QString failMessage) {
        master_ = &master;
        masterCall_ = std::move(call);
        masterFail_ = std::move(failMessage);
        AddList(master, true);
    }
    // A list that follows the master, in the order the reload asks for them.
    template <class D>
    void AddDetail(TOwnerList<D>& list, std::type_identity_t<DetailCall<D>> call, QString failMessage) {
        details_.push_back({[this, &list, call = std::move(call), failMessage = std::move(failMessage)] {
                                list.Fetch([&](std::vector<D>& a) { return call(masterIDs_, a); },
                                           failMessage, this);
                            },
                            [&list] { list.Fill(); }, [&list](TID masterID) { list.ShowOwner(masterID); }});
        AddList(list);
    }

    // The master list's change to this row (-1: to none); answers whether
    // the shown master changed. The view's change handler calls it.
    bool MasterChange(int node) {
        if (node < 0) return false;
        const M* master = master_->Record(node);
        if (!master && rowWithoutRecord_ == TRowWithoutRecord::KeepsShown) return false;
        const TID id = master ? master->ID : 0;
        rememberedID_ = currentID_ = id;
        ShowMaster(id);
        return true;
    }

    // What follows the dependent lists once they show a master (0: none):
    // totals, counts, the preview.
    virtual void MasterShown(TID masterID) = 0;

    // The master list, then each dependent list with the masters' IDs (with
    // none when the masters failed, so that no dependent row of an earlier
    // reload is listed without its master).
    void FetchAll() final {
        TIDDynArray().swap(masterIDs_);
        if (master_->Fetch(masterCall_, masterFail_, this)) {
            masterIDs_.reserve(master_->RecordArray().size());
            for (const M& m : master_->RecordArray())
                masterIDs_.push_back(m.ID);
        }
        for (const Detail& d : details_)
            d.fetch();
    }
    // Rows in server order (the sort state and its pictures stay), the
    // filter, the remembered master selected again and its dependents shown.
    void ShowFetched() final {
        master_->Fill();
        for (const Detail& d : details_)
            d.fill();
        edt_FilterChange();
        RestoreSelection();
        ShowMaster(currentID_);
    }

private:
    struct Detail {
        std::function<void()> fetch;
        std::function<void()> fill;
        std::function<void(TID)> showOwner;
    };

    const TRowWithoutRecord rowWithoutRecord_;
    TListPane<M>* master_ = nullptr;
    ListCall<M> masterCall_;
    QString masterFail_;
    std::vector<Detail> details_;
    TIDDynArray masterIDs_;
    TID rememberedID_ = 0;
    TID currentID_ = 0;
};

} // namespace vantorly
