#pragma once
// The SHA-256 of a file's content, as the documents and the online update
// compare it: 64 lower-case hex digits.
#include <QString>

namespace vantorly {

// Reads the file in blocks through the hash. Empty text when the file cannot
// be opened, a read fails, or fewer bytes arrive than the file held when it
// was opened (cut short while it was read).
QString FileCheckSum(const QString& fileName);

} // namespace vantorly
