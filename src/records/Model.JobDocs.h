/*
 * Describes a file that belongs to a job and registers that description for generic code; the
 * record has no member for the file's bytes.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmJobDoc {
    TID ID = 0;
    // Zero until set; it ties the document to a job by number only, and nothing in this type
    // checks that the job exists.
    std::int64_t JobID = 0;
    std::string DocType;
    std::string FileName;
    std::int64_t FileSize = 0;
    TTimeLog FileDate;
    std::string CheckSum;
    std::string FileExt;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;

    // Prints FileDate as stored, with no shift to local time, whereas the two audit texts below
    // are shifted.
    std::string FileDateText() const;
    std::string CreatedOnText() const;
    std::string EditedOnText() const;
};

using TOrmJobDocObjArray = std::vector<TOrmJobDoc>;

template <> inline constexpr std::string_view RecordClassName<TOrmJobDoc> = "TOrmJobDoc";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// ID is omitted, while JobID is listed like an ordinary member.
template <>
inline constexpr auto RecordFields<TOrmJobDoc> = std::array{
    VANTORLY_FIELD(TOrmJobDoc, JobID),     VANTORLY_FIELD(TOrmJobDoc, DocType),
    VANTORLY_FIELD(TOrmJobDoc, FileName),  VANTORLY_FIELD(TOrmJobDoc, FileSize),
    VANTORLY_FIELD(TOrmJobDoc, FileDate),  VANTORLY_FIELD(TOrmJobDoc, CheckSum),
    VANTORLY_FIELD(TOrmJobDoc, FileExt),   VANTORLY_FIELD(TOrmJobDoc, Notes),
    VANTORLY_FIELD(TOrmJobDoc, CreatedOn), VANTORLY_FIELD(TOrmJobDoc, CreatedBy),
    VANTORLY_FIELD(TOrmJobDoc, EditedOn),  VANTORLY_FIELD(TOrmJobDoc, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
