/*
 * Describes a file that belongs to a site, in the same shape as the job and stock document records
 * but keyed by SiteID, and registers its members for generic code.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmSiteDoc {
    TID ID = 0;
    // Zero until set. The link is a bare number that this type does not verify.
    std::int64_t SiteID = 0;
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

    // FileDate is printed as it stands, while CreatedOn and EditedOn go through the UTC to local
    // conversion.
    std::string FileDateText() const;
    std::string CreatedOnText() const;
    std::string EditedOnText() const;
};

using TOrmSiteDocObjArray = std::vector<TOrmSiteDoc>;

template <> inline constexpr std::string_view RecordClassName<TOrmSiteDoc> = "TOrmSiteDoc";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The owner key SiteID is listed, the record's own ID is not.
template <>
inline constexpr auto RecordFields<TOrmSiteDoc> = std::array{
    VANTORLY_FIELD(TOrmSiteDoc, SiteID),    VANTORLY_FIELD(TOrmSiteDoc, DocType),
    VANTORLY_FIELD(TOrmSiteDoc, FileName),  VANTORLY_FIELD(TOrmSiteDoc, FileSize),
    VANTORLY_FIELD(TOrmSiteDoc, FileDate),  VANTORLY_FIELD(TOrmSiteDoc, CheckSum),
    VANTORLY_FIELD(TOrmSiteDoc, FileExt),   VANTORLY_FIELD(TOrmSiteDoc, Notes),
    VANTORLY_FIELD(TOrmSiteDoc, CreatedOn), VANTORLY_FIELD(TOrmSiteDoc, CreatedBy),
    VANTORLY_FIELD(TOrmSiteDoc, EditedOn),  VANTORLY_FIELD(TOrmSiteDoc, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
