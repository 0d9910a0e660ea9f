#pragma once
// The SHA-256 of a file's content, as the documents and the online update
// compare it: 64 lower-case hex digits. Also the one read of a document that
// is uploaded, hashed as it is read, and the seam through which tests make a
// file unreadable or a cached copy irreplaceable (they run as root, where
// permissions stop nothing).
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorly {

// Reads the file in blocks through the hash. Empty text when the file cannot
// be opened, a read fails, or fewer bytes arrive than the file held when it
// was opened (cut short while it was read).
QString FileCheckSum(const QString& fileName);

// The SHA-256 of bytes in memory, in the same form.
QString CheckSumOf(std::string_view bytes);

// Upper/lower case of the hex digits does not matter; an empty text matches
// nothing.
bool SameCheckSum(const QString& a, const QString& b);

// A file read whole, with the SHA-256 of exactly the bytes read.
struct TFileContent {
    std::string bytes;
    QString checkSum;
};
// Called after each block with the bytes read so far and the file's size.
using ReadProgress = std::function<void(std::int64_t done, std::int64_t total)>;
// Nothing when the file cannot be opened, a read fails, or it is cut short.
std::optional<TFileContent> ReadFileAndHash(const QString& fileName, const ReadProgress& progress = {});

// ---- the file-access seam ---------------------------------------------------------
enum class TFileOp {
    Read,    // opening a file for reading (checksums, uploads, cached copies)
    Replace, // removing or replacing a cached copy
};
// A test's refusal: answers true to make the operation on that path fail as
// a file held open by another program or one without read access would.
using FileAccessRefusal = std::function<bool(TFileOp op, const QString& path)>;
void SetFileAccessRefusal(FileAccessRefusal refusal);
// Whether the installed refusal refuses; false without one.
bool FileAccessRefused(TFileOp op, const QString& path);

} // namespace vantorly
