/*
 * Configures the shared record editor for bins with a table of texts, widget names, record fields
 * and service calls. The constructor hands that table to the base, whose RunAdd and RunEdit do the
 * work of Add and Edit, while Delete gives a table of its own to DeleteRecord and creates no
 * dialog of this class. The calls capture nothing and receive the session as an argument, so the
 * table is not tied to one session.
 */
#include "Bin.AddEditDelete.h"

namespace vantorly {

// The designated initializers must stay in the order in which TNamedEditorTraits declares its
// members, or this does not compile. Usage is counted by the stock service and by bin name, not by
// ID; the other calls go to the bin service.
TNamedEditorTraits<TOrmBin> Tfrm_Bin_AddEditDelete::Traits() {
    return {
        .size = QSize(349, 302),
        .nameCaption = QStringLiteral("Bin"),
        .nameLabel = "lbl_BinName",
        .nameBox = "edt_BinName",
        .name = &TOrmBin::Bin,
        .location = &TOrmBin::Location,
        .locationLabel = "lbl_BinLocation",
        .locationBox = "edt_BinLocation",
        .addCaption = QStringLiteral("New Bin"),
        .editCaption = QStringLiteral("Edit Bin (%1)"),
        .missingName = QStringLiteral("Must have a Bin name"),
        .deleteCaption = QStringLiteral("Delete Bin"),
        .usedLine = QStringLiteral("Bin used %1 times"),
        .clearLine = QStringLiteral("Deleting this bin will clear the respective stock bins"),
        .deleteError = QStringLiteral("Error Deleting Bin"),
        .create = [](services::Session& s, const TOrmBin& r) { return Need(s.BinService).CreateBin(r); },
        .update = [](services::Session& s, const std::string& oldName,
                     const TOrmBin& r) { return Need(s.BinService).UpdateBin(oldName, r); },
        .erase = [](services::Session& s, const TOrmBin& r) { return Need(s.BinService).DeleteBin(r); },
        .read = [](services::Session& s, TID id, TOrmBin& r) { return Need(s.BinService).ReadBin(id, r); },
        .noun = QStringLiteral("bin"),
        .countUsage = [](services::Session& s, const std::string& name,
                         std::int64_t& count) { return Need(s.StockService).CountBinUsage(name, count); },
        .listAll = [](services::Session& s, std::vector<TOrmBin>& all) {
            return Need(s.BinService).ListBins(false, all);
        },
        .nameTaken = QStringLiteral("A bin with this name already exists"),
    };
}

Tfrm_Bin_AddEditDelete::Tfrm_Bin_AddEditDelete(services::Session& session, QWidget* parent)
    : TNamedRecordEditor(Traits(), session, parent) {
    setObjectName(QStringLiteral("Tfrm_Bin_AddEditDelete"));
    // The base constructor has already run, so these are second pointers to its boxes, not new
    // widgets.
    edt_BinName = edt_Name;
    edt_BinLocation = edt_Location;
}

int Tfrm_Bin_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    Tfrm_Bin_AddEditDelete dialog(session, parent);
    return dialog.RunAdd();
}

int Tfrm_Bin_AddEditDelete::Edit(const TOrmBin& bin, QWidget* parent, services::Session& session) {
    Tfrm_Bin_AddEditDelete dialog(session, parent);
    return dialog.RunEdit(bin);
}

int Tfrm_Bin_AddEditDelete::Delete(const TOrmBin& bin, QWidget* parent, services::Session& session) {
    return DeleteRecord(Traits(), bin, parent, session);
}

} // namespace vantorly
