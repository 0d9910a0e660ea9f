// An export table written to a file under a temporary name beside it,
// renamed over the chosen name once everything is written.
#include "uExportFormats.h"

#include <QSaveFile>
#include <QString>

namespace vantorly::reports {

namespace {

// The two-argument arg replaces both places in one pass, so a "%2" inside the path is left as it
// is. Throwing before the commit leaves an existing file under the chosen name untouched.
[[noreturn]] void fail(const QString& path, const QString& why) {
    throw TExportError(QStringLiteral("Cannot write \"%1\": %2").arg(path, why).toStdString());
}

// A short write counts as a failure too.
void put(QSaveFile& file, const char* data, qint64 size, const QString& path) {
    if (size > 0 && file.write(data, size) != size) fail(path, file.errorString());
}

bool writeCsv(const TExportTable& table, QSaveFile& file, const TCsvFormat& format, const QString& path,
              TExportProgress* progress) {
    constexpr std::size_t Chunk = 1 << 20;
    std::string out;
    // The spare 64 KiB lets the row that crosses the chunk limit fit, as a rule, without a
    // reallocation.
    out.reserve(Chunk + 64 * 1024);
    AppendCsvHeader(out, table, format);
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        AppendCsvRow(out, table, r, format);
        if (out.size() >= Chunk) {
            if (progress) {
                // Cancelling is noticed once per chunk, not per row.
                if (progress->cancel.load(std::memory_order_relaxed)) return false;
                progress->rowsDone.store(r + 1, std::memory_order_relaxed);
            }
            put(file, out.data(), qint64(out.size()), path);
            out.clear();
        }
    }
    // Catches a cancel during the last rows, and is the one check that a table smaller than a
    // chunk reaches.
    if (progress && progress->cancel.load()) return false;
    put(file, out.data(), qint64(out.size()), path);
    return true;
}

} // namespace

TExportResult ExportTable(const TExportTable& table, const QString& path, TExportFormat format,
                          TExportProgress* progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(path, file.errorString());
    bool done = false;
    switch (format) {
    case TExportFormat::Csv:
        done = writeCsv(table, file, TCsvFormat::Comma(), path, progress);
        break;
    case TExportFormat::CsvSemicolon:
        done = writeCsv(table, file, TCsvFormat::Semicolon(), path, progress);
        break;
    case TExportFormat::Xlsx:
        done = WriteXlsx(table, file, path, progress);
        break;
    }
    if (!done) {
        // Drops the temporary file, so the chosen name keeps its former content.
        file.cancelWriting();
        return TExportResult::Cancelled;
    }
    if (!file.commit()) fail(path, file.errorString());
    // Chunks report only the rows up to their end; the full count is set once the file is in
    // place.
    if (progress) progress->rowsDone.store(table.RowCount());
    return TExportResult::Written;
}

} // namespace vantorly::reports
