#pragma once
// The local document cache and the desktop's shell open.
//
// Two naming schemes, each in a sub-folder of the cache folder of its own
// (a job document's stored name may well be a stock document's content name):
//  - stock documents are named after their content (checksum + extension),
//    in Stock/: a copy found there is checked against the checksum the first
//    time this run uses it (the file may come from an older version or have
//    been changed on disk) and then trusted while it stays the same file;
//    one that does not match is removed and fetched anew;
//  - job and site documents are named after their stored file name, in
//    Named/, and a copy found there is checked against the document's
//    checksum before every open and fetched anew when it differs.
// Files an older version left directly in the cache folder are not used.
// Only the final file-name part of a stored name is used, so no stored value
// can place a file outside its folder. Every download is checked against the
// document's checksum before it is cached or opened.
#include "uDocumentKind.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vantorly {

// ---- the shell open -------------------------------------------------------------
// Opens a file with the program the desktop associates with its type; true
// when the desktop took it. Tests install their own; empty: the desktop's.
using DocumentOpener = std::function<bool(const QString& path)>;
void SetDocumentOpener(DocumentOpener opener);
// Opens through the opener; when it fails, says so, naming the document by
// `shownName` (its own file name, not the cache file's).
bool OpenDocumentFile(const QString& path, const QString& shownName, QWidget* parent);

// ---- cache folders and paths (empty when the stored values leave no usable name) ---
QString StockCacheFolder();
QString NamedCacheFolder();
QString StockCachePath(const TDocInfo& doc);
QString NamedCachePath(const TDocInfo& doc);

// ---- the steps ----------------------------------------------------------------------
// GetDoc of the kind's service, with the progress of a large document; on
// False says "Error fetching document" and gives nothing.
std::optional<std::string> FetchDocument(const TDocumentKind& kind, const TDocInfo& doc, QWidget* parent,
                                         services::Session& session);
// Writes to a temporary name in the same folder (made when missing) and
// renames it over `path`; false (nothing changed at `path`) when a step fails.
bool WriteCacheFile(const QString& path, const std::string& bytes);

// ---- stock scheme -------------------------------------------------------------------
// The cached copy of a stock document if there is one whose content is the
// document's (checked once per run); never calls the server.
QString CachedStockFile(const TDocInfo& doc);
// The cached copy, fetched and checked first when there is none; empty when
// nothing can be used (the reason said). A document stored without a checksum
// is fetched into a side folder of the cache and never under the stock
// scheme's names; `warnUnchecked` says that it cannot be checked.
QString FetchStockFile(const TDocInfo& doc, bool warnUnchecked, QWidget* parent, services::Session& session);
// Double click in a stock view: the cached copy, else (after the service
// resolution check when `resolveFirst`) the fetched one, opened.
void OpenStockDocument(const TDocInfo& doc, bool resolveFirst, QWidget* parent, services::Session& session);

// ---- jobs and sites scheme ------------------------------------------------------------
// Double click in the jobs or sites view: the cached copy when it matches the
// checksum, else a fresh, checked copy in its place, opened.
void OpenNamedDocument(const TDocumentKind& kind, const TDocInfo& doc, QWidget* parent,
                       services::Session& session);

} // namespace vantorly
