/*
 * Supplies the shared named-record dialog with what a site needs: captions, widget names, the name
 * member and the SiteService calls. The constructor hands Traits() to the base, which builds and
 * binds the form from it; Add and Edit each run one such dialog on the stack until it closes,
 * while Delete needs only the traits.
 */
#include "Site.AddEditDelete.h"

namespace vantorly {

TNamedEditorTraits<TOrmSite> Tfrm_Site_AddEditDelete::Traits() {
    using R = TOrmSite;
    // The initialisers must keep the order of the struct's members. listAll is not named and so
    // keeps its null default, which makes BeforeSave accept a name without asking the server.
    return {
        .size = QSize(338, 270),
        .nameCaption = QStringLiteral("Site Name"),
        .nameLabel = "lbl_SiteName",
        .nameBox = "edt_SiteName",
        .name = &R::Name,
        .location = nullptr,
        .locationLabel = nullptr,
        .locationBox = nullptr,
        .addCaption = QStringLiteral("New Site"),
        .editCaption = QStringLiteral("Edit Site (%1)"),
        .missingName = QStringLiteral("Must have a Site name"),
        .deleteCaption = QStringLiteral("Delete Site"),
        .usedLine = QString(),
        .clearLine = QString(),
        .deleteError = QStringLiteral("Error Deleting Site"),
        .create = [](services::Session& s, const R& r) { return Need(s.SiteService).CreateSite(r); },
        // The update carries the record alone: nothing refers to a site by name.
        .update = [](services::Session& s, const std::string&,
                     const R& r) { return Need(s.SiteService).UpdateSite(r); },
        .erase = [](services::Session& s, const R& r) { return Need(s.SiteService).DeleteSite(r.ID); },
        .read = [](services::Session& s, TID id, R& r) { return Need(s.SiteService).ReadSite(id, r); },
        .noun = QStringLiteral("site"),
        .countUsage = nullptr,
    };
}

Tfrm_Site_AddEditDelete::Tfrm_Site_AddEditDelete(services::Session& session, QWidget* parent)
    : TNamedRecordEditor(Traits(), session, parent) {
    setObjectName(QStringLiteral("Tfrm_Site_AddEditDelete"));
    // The same box under a second name. The base constructor has created it by now.
    edt_SiteName = edt_Name;
}

int Tfrm_Site_AddEditDelete::Add(QWidget* parent, services::Session& session) {
    Tfrm_Site_AddEditDelete dialog(session, parent);
    return dialog.RunAdd();
}

int Tfrm_Site_AddEditDelete::Edit(const TOrmSite& site, QWidget* parent, services::Session& session) {
    Tfrm_Site_AddEditDelete dialog(session, parent);
    return dialog.RunEdit(site);
}

int Tfrm_Site_AddEditDelete::Delete(const TOrmSite& site, QWidget* parent, services::Session& session) {
    // Without a usage check the question is one line, for example "Delete Site - Depot".
    return DeleteRecord(Traits(), site, parent, session);
}

} // namespace vantorly
