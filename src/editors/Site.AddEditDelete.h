#pragma once
// The site dialog: add a customer site, edit one, and the delete question.
// The design of the bin and supplier dialogs without the usage check: no
// stock item names a site.
#include "NamedRecord.AddEditDelete.h"

namespace vantorly {

class Tfrm_Site_AddEditDelete : public TNamedRecordEditor<TOrmSite> {
    Q_OBJECT
public:
    static TNamedEditorTraits<TOrmSite> Traits();

    static int Add(QWidget* parent = nullptr, services::Session& session = services::TheSession());
    // Edits a copy of the caller's record, which the dialog never writes:
    // OK when the server stored the change (the caller reloads).
    static int Edit(const TOrmSite& site, QWidget* parent = nullptr,
                    services::Session& session = services::TheSession());
    // "Delete Site - Name" and, on Yes, the delete of the site's ID (the
    // server deletes its lines and documents with it).
    static int Delete(const TOrmSite& site, QWidget* parent = nullptr,
                      services::Session& session = services::TheSession());

    explicit Tfrm_Site_AddEditDelete(services::Session& session, QWidget* parent = nullptr);

    QLineEdit* edt_SiteName = nullptr;
};

} // namespace vantorly
