/*
 * Builds a new vector of column definitions for a record type R on each call, pairing a title and
 * a cell text with a comparison and, for numbers and time stamps, a typed value as well. Members
 * are reached through member pointers, so R needs no common base class, but it must have each
 * member used here, including the three text methods, or the template fails to compile.
 */
#pragma once
// The document list's columns, the same for every owner of documents (jobs,
// stock items, sites); only the file-name header and the owner column differ.
#include "uRecordList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantorly {

// R is deduced from owner, as the two headers are plain strings. Owner must point to a 64-bit
// integer member of R.
template <class R>
std::vector<TColumnDef<R>> DocumentColumns(const QString& fileNameHeader, const QString& ownerHeader,
                                           std::int64_t R::*owner) {
    auto text = [](std::string R::*m) { return TextOf<R>(m); };
    auto str = [](std::string R::*m) { return CompareStringsOn<R>(m); };
    // Time stamps compare by their texts: the pattern sorts chronologically.
    auto stamp = [](std::string (R::*t)() const) {
        // The lambda holds t by value, since the comparison lives on in the returned column after
        // this function has ended.
        return TColumnCompare<R>(CompareStringsOn<R>([t](const R& r) { return (r.*t)(); }));
    };
    return {
        {"ID", 0, true, [](const R& r) { return std::to_string(r.ID); }, CompareNumbersOn<R>(&R::ID),
         IdValue<R>(&R::ID)},
        {"Doc Type", 120, true, text(&R::DocType), str(&R::DocType)},
        {fileNameHeader, 250, true, text(&R::FileName), str(&R::FileName)},
        {"File Size", 100, true, DecimalOf<R>(&R::FileSize), CompareNumbersOn<R>(&R::FileSize),
         CountValue<R>(&R::FileSize)},
        {"File Date", 130, true, [](const R& r) { return r.FileDateText(); }, stamp(&R::FileDateText),
         StampValue<R>(&R::FileDate)},
        {"Notes", 250, true, text(&R::Notes), str(&R::Notes)},
        {"Created By", 80, true, text(&R::CreatedBy), str(&R::CreatedBy)},
        {"Created On", 120, true, [](const R& r) { return r.CreatedOnText(); }, stamp(&R::CreatedOnText),
         ServerStampValue<R>(&R::CreatedOn)},
        {"Edited By", 80, true, text(&R::EditedBy), str(&R::EditedBy)},
        {"Edited On", 120, true, [](const R& r) { return r.EditedOnText(); }, stamp(&R::EditedOnText),
         ServerStampValue<R>(&R::EditedOn)},
        {ownerHeader, 0, false, DecimalOf<R>(owner), CompareNumbersOn<R>(owner), IdValue<R>(owner)},
        {"Checksum", 0, false, text(&R::CheckSum), str(&R::CheckSum)},
        {"File Ext", 0, false, text(&R::FileExt), str(&R::FileExt)},
    };
}

} // namespace vantorly
