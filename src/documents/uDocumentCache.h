#pragma once
// The local document cache and the desktop's shell open.
//
// Two naming schemes share the cache folder:
//  - stock documents are named after their content (checksum + extension):
//    a copy found there is used as it is, which is sound because a file is
//    only ever written under that name after its content was checked
//    against the checksum, and written to a temporary name and renamed;
//  - job and site documents are named after their stored file name, and a
//    copy found there is checked against the document's checksum before it
//    is opened and fetched anew when it differs.
// Only the final file-name part of a stored name is used, so no stored value
// can place a file outside the cache folder. Every download is checked
// against the document's checksum before it is cached or opened.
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
// Opens through the opener; when it fails, says so.
bool OpenDocumentFile(const QString& path, QWidget* parent);

// ---- cache paths (empty when the stored values leave no usable name) --------------
QString StockCachePath(const TDocInfo& doc);
QString NamedCachePath(const TDocInfo& doc);

// ---- the steps ----------------------------------------------------------------------
// GetDoc of the kind's service, with the progress of a large document; on
// False says "Error fetching document" and gives nothing.
std::optional<std::string> FetchDocument(const TDocumentKind& kind, const TDocInfo& doc, QWidget* parent,
                                         services::Session& session);
// Whether the content is the document's: its SHA-256 equals the stored
// checksum, letter case aside. On a mismatch says so.
bool CheckContent(const TDocInfo& doc, const std::string& bytes, QWidget* parent);
// Writes to a temporary name in the same folder and renames it over `path`;
// false (nothing changed at `path`) when either step fails.
bool WriteCacheFile(const QString& path, const std::string& bytes);

// ---- stock scheme -------------------------------------------------------------------
// The cached copy of a stock document if there is one; never calls the server.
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
