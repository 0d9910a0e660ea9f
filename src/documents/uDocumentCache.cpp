/*
 * Finds, fetches, checks and opens local copies of documents under two naming schemes that share
 * the download, hash, write and open steps. A stock request goes to the server only when no usable
 * copy lies under the document's checksum name; a job or site request hashes the file under its
 * stored name at each open. A download that has a checksum is compared in memory before it is
 * written, so wrong content does not reach the cache. The stock scheme also keeps a process-wide
 * table of file stamps, filled after a successful check and consulted before the next one.
 */
#include "uDocumentCache.h"

#include "uDocumentFiles.h"
#include "uDocumentProgress.h"

#include "FileCheckSum.h"
#include "uMessages.h"
#include "uProgramState.h"

#include "uApplication.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>

namespace vantorly {

namespace {

// Which file a cached stock copy was when its content was checked: another
// file put there since (or this one rewritten) is checked again.
struct TFileStamp {
    // Device and inode tell apart another file renamed over the path, which is how WriteCacheFile
    // replaces a copy. Size and modification time catch a rewrite of the same file in place.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const TFileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Gives nothing when stat fails, for example because the file is gone. stat follows symbolic
// links, so the stamp is that of the target.
std::optional<TFileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return TFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The stock copies checked in this run, by path.
QHash<QString, TFileStamp>& checkedStockCopies() {
    // Starts empty in each run, so a copy left by an earlier run is hashed once before use. The
    // table has no lock and must stay on one thread.
    static QHash<QString, TFileStamp> checked;
    return checked;
}

// Call this only after the content was compared with the checksum, since checkedBefore takes an
// entry as proof of that. If the stamp cannot be read nothing is recorded, and the next lookup
// hashes the file again.
void rememberChecked(const QString& path) {
    if (const std::optional<TFileStamp> stamp = stampOf(path)) checkedStockCopies().insert(path, *stamp);
}

bool checkedBefore(const QString& path) {
    const auto it = checkedStockCopies().constFind(path);
    // An empty optional does not equal a stamp, so a file that has vanished since its check counts
    // as unchecked.
    return it != checkedStockCopies().constEnd() && stampOf(path) == *it;
}

DocumentOpener& opener() {
    static DocumentOpener o;
    return o;
}

QString shownName(const TDocInfo& doc) { return QString::fromStdString(doc.FileName); }

// The path functions return an empty path for an unusable name, which counts as no file here, as
// does a folder at that path.
bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Writes the checked content, or says why it could not.
bool writeOrSay(const QString& path, const std::string& bytes, QWidget* parent) {
    if (WriteCacheFile(path, bytes)) return true;
    ShowMessage(QStringLiteral("Cannot write the cached copy %1").arg(path), parent);
    return false;
}

// The check of a large download shows the progress dialog while it hashes.
bool checkWithProgress(const TDocInfo& doc, const std::string& bytes, QWidget* parent,
                       services::Session& session) {
    bool same = false;
    {
        // The inner block ends the progress display before the message below appears; otherwise
        // the message would open while the modal dialog or wait cursor is still up.
        TDocumentProgress checking(shownName(doc), doc.FileSize, parent, session);
        same = SameCheckSum(CheckSumOf(bytes), QString::fromStdString(doc.CheckSum));
    }
    if (!same) ShowMessage(QStringLiteral("Document content does not match its checksum"), parent);
    return same;
}

} // namespace

// Applies to the whole process; passing an empty function brings back the desktop's own opening.
void SetDocumentOpener(DocumentOpener o) { opener() = std::move(o); }

bool OpenDocumentFile(const QString& path, const QString& shownName, QWidget* parent) {
    const bool opened =
        opener() ? opener()(path)
                 : QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (!opened)
        ShowMessage(QStringLiteral("No program is set up to open %1")
                        .arg(shownName.isEmpty() ? QFileInfo(path).fileName() : shownName),
                    parent);
    return opened;
}

QString StockCacheFolder() { return CacheFolder() + QStringLiteral("Stock/"); }

QString NamedCacheFolder() { return CacheFolder() + QStringLiteral("Named/"); }

QString StockCachePath(const TDocInfo& doc) {
    // Without this test the name would be the extension alone, and every unchecked PDF would share
    // one file. With checksum "ab12" and extension ".PDF" the copy is Stock/ab12.PDF, shared by
    // all stock documents with that content and extension.
    if (doc.CheckSum.empty()) return {};
    const QString name = FinalNamePart(QString::fromStdString(doc.CheckSum + doc.FileExt));
    return name.isEmpty() ? QString() : StockCacheFolder() + name;
}

// Documents with the same file name get the same path and replace each other's copies, so a file
// found here proves nothing until it is hashed.
QString NamedCachePath(const TDocInfo& doc) {
    const QString name = FinalNamePart(QString::fromStdString(doc.FileName));
    return name.isEmpty() ? QString() : NamedCacheFolder() + name;
}

std::optional<std::string> FetchDocument(const TDocumentKind& kind, const TDocInfo& doc, QWidget* parent,
                                         services::Session& session) {
    RawBlob data;
    bool ok = false;
    {
        TDocumentProgress progress(shownName(doc), doc.FileSize, parent, session);
        ok = kind.getDoc(session, doc.ID, data);
    }
    if (!ok) {
        ShowMessage(QStringLiteral("Error fetching document"), parent);
        return std::nullopt;
    }
    // The bytes are a member of a local, which a plain return would copy; the move spares a second
    // copy of a large document.
    return std::move(data.bytes);
}

// Each early return after the QSaveFile is made discards its temporary file, so the old copy at
// the path survives until commit renames the new one over it.
bool WriteCacheFile(const QString& path, const std::string& bytes) {
    if (QFileInfo::exists(path) && FileAccessRefused(TFileOp::Replace, path)) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    // Buffered data may be flushed only now, so a full disk can still show up here and the result
    // must not be ignored.
    return file.commit();
}

// ---- stock scheme ------------------------------------------------------------------

QString CachedStockFile(const TDocInfo& doc) {
    // Goes from the cheapest test to the dearest: a usable name, a file there, a matching stamp,
    // and only then a hash of the whole file.
    const QString path = StockCachePath(doc);
    if (!isFile(path)) return {};
    if (checkedBefore(path)) return path;
    bool same = false;
    {
        TWaitCursor wait;
        same = SameCheckSum(FileCheckSum(path), QString::fromStdString(doc.CheckSum));
    }
    if (same) {
        rememberChecked(path);
        return path;
    }
    // Not the content its name promises: never used, and out of the way of
    // the fresh copy (which replaces it anyway when it cannot be removed).
    checkedStockCopies().remove(path);
    QFile::remove(path);
    return {};
}

QString FetchStockFile(const TDocInfo& doc, bool warnUnchecked, QWidget* parent, services::Session& session) {
    if (QString cached = CachedStockFile(doc); !cached.isEmpty()) return cached;
    const TDocumentKind& kind = DocumentKind(TDocOwnerKind::Stock);
    if (doc.CheckSum.empty()) {
        // Without a checksum nothing may be trusted under the content's name:
        // a side folder, one file per document, replaced at every fetch.
        const QString name = FinalNamePart(QString::fromStdString(doc.FileName));
        const QString folder = CacheFolder() + QStringLiteral("Unchecked/");
        // The ID keeps documents of the same name apart: ID 17 with "a\b.pdf" becomes 17-b.pdf,
        // and with no usable name 17-document. The name is inserted last, so a percent sign in it
        // is not taken for a placeholder.
        const QString path = folder + QStringLiteral("%1-%2").arg(doc.ID).arg(
                                          name.isEmpty() ? QStringLiteral("document") : name);
        std::optional<std::string> bytes = FetchDocument(kind, doc, parent, session);
        if (!bytes) return {};
        if (warnUnchecked)
            ShowMessage(
                QStringLiteral("Document %1 was stored without a checksum: its content cannot be checked")
                    .arg(shownName(doc)),
                parent);
        QDir().mkpath(folder);
        return writeOrSay(path, *bytes, parent) ? path : QString();
    }
    const QString path = StockCachePath(doc);
    // The checksum is not empty here, so an empty path means that checksum and extension leave no
    // usable name, as when they end in a slash. The server is not asked.
    if (path.isEmpty()) {
        ShowMessage(QStringLiteral("Invalid document name %1")
                        .arg(QString::fromStdString(doc.CheckSum + doc.FileExt)),
                    parent);
        return {};
    }
    std::optional<std::string> bytes = FetchDocument(kind, doc, parent, session);
    // Both steps have already told the user why they failed, so the empty result needs no further
    // message.
    if (!bytes || !checkWithProgress(doc, *bytes, parent, session)) return {};
    if (!writeOrSay(path, *bytes, parent) || !isFile(path)) return {};
    // The bytes were hashed before writing, so the new file's stamp can be recorded at once and
    // the next CachedStockFile need not read it.
    rememberChecked(path);
    return path;
}

void OpenStockDocument(const TDocInfo& doc, bool resolveFirst, QWidget* parent, services::Session& session) {
    // The cache comes before the service check, so a document with a good copy opens even when the
    // service does not resolve.
    if (QString cached = CachedStockFile(doc); !cached.isEmpty()) {
        OpenDocumentFile(cached, shownName(doc), parent);
        return;
    }
    const TDocumentKind& kind = DocumentKind(TDocOwnerKind::Stock);
    if (resolveFirst && !kind.resolves(session)) {
        ShowMessage(QStringLiteral("IStockDocService not resolved"), parent);
        return;
    }
    const QString path = FetchStockFile(doc, true, parent, session);
    if (!path.isEmpty()) OpenDocumentFile(path, shownName(doc), parent);
}

// ---- jobs and sites scheme -----------------------------------------------------------

void OpenNamedDocument(const TDocumentKind& kind, const TDocInfo& doc, QWidget* parent,
                       services::Session& session) {
    const QString path = NamedCachePath(doc);
    if (path.isEmpty()) {
        ShowMessage(QStringLiteral("Invalid document name %1").arg(shownName(doc)), parent);
        return;
    }
    const QString stored = QString::fromStdString(doc.CheckSum);
    // Tests for existence rather than for a file: a folder at this path skips the hash, stays
    // unmatched and ends in the message below, because QFile::remove does not delete folders.
    if (QFileInfo::exists(path)) {
        bool matches = false;
        if (isFile(path)) {
            TDocumentProgress checking(shownName(doc), doc.FileSize, parent, session);
            matches = SameCheckSum(FileCheckSum(path), stored);
        }
        if (matches) {
            OpenDocumentFile(path, shownName(doc), parent);
            return;
        }
        // A stale copy (another document of the same name, or changed on
        // disk) that cannot be removed must not be opened in its place.
        if (FileAccessRefused(TFileOp::Replace, path) || !QFile::remove(path)) {
            ShowMessage(
                QStringLiteral("Cannot replace the cached copy of %1: it may be open in another program")
                    .arg(shownName(doc)),
                parent);
            return;
        }
    }
    // Nothing is left at the path by now, so a failed download leaves no copy instead of a stale
    // one.
    std::optional<std::string> bytes = FetchDocument(kind, doc, parent, session);
    if (!bytes) return;
    if (stored.isEmpty()) {
        ShowMessage(QStringLiteral("Document %1 was stored without a checksum: its content cannot be checked")
                        .arg(shownName(doc)),
                    parent);
    } else if (!checkWithProgress(doc, *bytes, parent, session)) {
        return;
    }
    // The file is tested once more after the write, so the opener is not given a path that has
    // disappeared in between.
    if (writeOrSay(path, *bytes, parent) && isFile(path)) OpenDocumentFile(path, shownName(doc), parent);
}

} // namespace vantorly
