#pragma once
// What a view that lists documents plugs in: opening a document by double
// click in either cache scheme, and the stock views' picture preview. The
// view keeps its own selection rules and messages (they differ per view) and
// calls the dialogs' Add and Delete; its document list's popup follows the
// record rule of every list.
#include "uDocumentCache.h"
#include "uDocumentFiles.h"
#include "uDocumentKind.h"
#include "uPictureBox.h"

#include "uListPane.h"

#include <exception>

namespace vantorly {

// Jobs and sites: the cached copy if it matches the checksum, else a fresh one.
template <class R>
void OpenNamedDocument(TDocOwnerKind kind, const R* doc, QWidget* parent, services::Session& session) {
    if (doc) OpenNamedDocument(DocumentKind(kind), DocInfoOf(*doc), parent, session);
}

// ---- the stock views' picture pane -------------------------------------------------

// A click on a document row: a picture document is fetched into the cache
// (once) and shown; any other document clears the pane.
inline void PreviewClickedDocument(TPictureBox* pane, const TOrmStockDoc* doc, QWidget* parent,
                                   services::Session& session) {
    if (!doc) return;
    if (!IsPictureExt(doc->FileExt)) {
        pane->Clear();
        return;
    }
    const QString path = FetchStockFile(DocInfoOf(*doc), false, parent, session);
    // Nothing to show: the pane keeps its picture.
    if (!path.isEmpty()) pane->LoadFromFile(path, QString::fromStdString(doc->FileName));
}

// After the document list changed: the first shown picture document whose
// copy is already cached, or an empty pane. Never calls the server.
inline void RefreshPreview(TPictureBox* pane, const TOwnerList<TOrmStockDoc>& docs) {
    pane->Clear();
    const TOrmStockDoc* first = nullptr;
    docs.ForEachShown([&](const TOrmStockDoc& d) {
        if (!first && IsPictureExt(d.FileExt)) first = &d;
    });
    if (!first) return;
    const QString cached = CachedStockFile(DocInfoOf(*first));
    if (cached.isEmpty()) return;
    // Every selection change comes here: a cached picture that cannot be
    // decoded leaves the pane empty instead of an error box at each step
    // through the list (its click says why).
    try {
        pane->LoadFromFile(cached, QString::fromStdString(first->FileName));
    } catch (const std::exception&) {
        pane->Clear();
    }
}

} // namespace vantorly
