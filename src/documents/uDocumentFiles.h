#pragma once
// What a document record says of its file, and the names of cached copies:
// the rules every owner kind shares.
#include "TimeStamp.h"

#include <QString>

#include <string>

class QFileInfo;

namespace vantorly {

// The file's name without its folder, as UTF-8.
std::string DocFileName(const QFileInfo& file);
// From the last dot of the file name to its end, in the case found on disk
// (".PDF"); empty when the name has no dot.
std::string DocFileExt(const QFileInfo& file);
// The last modification in local time, rounded down to an even second (the
// two-second steps of the stamp the records were designed around).
TTimeLog DocFileDate(const QFileInfo& file);

// Whether the extension is one of the nine picture extensions, letters
// compared without regard to case.
bool IsPictureExt(const std::string& fileExt);

// The final file-name part of a stored name ("../../x" -> "x", "a\b" -> "b"),
// so that no stored value can place a cached file outside the cache folder;
// empty when nothing usable is left ("", ".", "..", "dir/").
QString FinalNamePart(const QString& name);

} // namespace vantorly
