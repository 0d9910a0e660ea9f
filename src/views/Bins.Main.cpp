/*
 * Describes the bin list as one table of captions, columns, service calls and dialog calls, and
 * leaves the list handling to the generic name list built from it. The constructor takes that
 * table, creates the list, then passes the list and the caption to the base window. OpenWindow
 * wraps this in one modal run.
 */
#include "Bins.Main.h"

#include "Bin.AddEditDelete.h"
#include "uServiceAccess.h"

namespace vantorly {

TNameListTraits<TOrmBin> TBinsMain::Traits() {
    using R = TOrmBin;
    // Designated initialisers must follow the order in which the traits type declares its fields,
    // so a new entry goes at its declared place.
    return {
        .caption = QStringLiteral("Bins"),
        .listName = QStringLiteral("vstBin"),
        .layoutName = QStringLiteral("vstBins"),
        .popupName = QStringLiteral("pum_Bin"),
        .listError = QStringLiteral("Error retrieving Bins"),
        .statusText = QStringLiteral("Bin Records = %1"),
        .columns = NameListColumns<R>({
            {"Name", 250, true, TextOf<R>(&R::Bin), CompareStringsOn<R>(&R::Bin)},
            {"Location", 250, true, TextOf<R>(&R::Location), CompareStringsOn<R>(&R::Location)},
        }),
        .list = [](services::Session& s, bool activeOnly,
                   TOrmBinObjArray& data) { return Need(s.BinService).ListBins(activeOnly, data); },
        .add = [](QWidget* parent, services::Session& s) { return Tfrm_Bin_AddEditDelete::Add(parent, s); },
        .edit = [](R& r, QWidget* parent,
                   services::Session& s) { return Tfrm_Bin_AddEditDelete::Edit(r, parent, s); },
        .erase = [](const R& r, QWidget* parent,
                    services::Session& s) { return Tfrm_Bin_AddEditDelete::Delete(r, parent, s); },
    };
}

TBinsMain::TBinsMain(QWidget* parent, services::Session& session) : TNameListMain(parent) {
    setObjectName(QStringLiteral("BinsMain"));
    const TNameListTraits<TOrmBin> traits = Traits();
    bins_ = new TNameList<TOrmBin>(traits, this, session);
    // Both pointers are taken from the name list, so it must exist first.
    vstBin = bins_->List();
    pum_Bin = bins_->pum_List;
    Build(bins_, traits.caption);
}

int TBinsMain::OpenWindow(QWidget* parent, services::Session& session) {
    // The window is a local object: it is destroyed on return, once the modal loop has ended.
    TBinsMain window(parent, session);
    return window.ExecMaximised();
}

} // namespace vantorly
