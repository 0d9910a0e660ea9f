/*
 * Derives the name, extension and time of a document record from a file on disk, and a usable
 * cache name from a stored one, in independent functions that keep no state.
 */
#include "uDocumentFiles.h"

#include <QDateTime>
#include <QFileInfo>

#include <array>
#include <string_view>

namespace vantorly {

std::string DocFileName(const QFileInfo& file) { return file.fileName().toStdString(); }

std::string DocFileExt(const QFileInfo& file) {
    const QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot stays in the result: "plan.tar.gz" gives ".gz", and ".profile" gives the whole name.
    return dot < 0 ? std::string() : name.mid(dot).toStdString();
}

TTimeLog DocFileDate(const QFileInfo& file) {
    const QDateTime local = file.lastModified().toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Clearing the lowest bit makes 37 into 36 and 59 into 58, so rounding never carries into the
    // minute.
    return TimeLogFromParts(
        DateTimeParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() & ~1, 0});
}

bool IsPictureExt(const std::string& fileExt) {
    static constexpr std::array<std::string_view, 9> Pictures{".JPEG", ".JPG", ".BMP",  ".PNG", ".GIF",
                                                              ".PCX",  ".TIF", ".TIFF", ".TGA"};
    std::string upper = fileExt;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (std::string_view p : Pictures)
        if (upper == p) return true;
    return false;
}

QString FinalNamePart(const QString& name) {
    // lastIndexOf gives -1 when a separator is absent, so a plain name is cut at 0 and kept whole;
    // "a/b\c" is cut after the backslash, leaving "c".
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString part = name.mid(cut + 1);
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
        part.contains(QChar(0)))
        return {};
    return part;
}

} // namespace vantorly
