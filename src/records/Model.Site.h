/*
 * Declares a small site record and the type-keyed name and field table that let generic code work
 * on it.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmSite {
    TID ID = 0;
    std::string Name;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;
    // False by default, so a new site must be switched on explicitly.
    bool IsActive = false;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // Built anew at each call, so callers that search repeatedly may want to keep the result.
    std::string SearchText() const;
};

using TOrmSiteObjArray = std::vector<TOrmSite>;

template <> inline constexpr std::string_view RecordClassName<TOrmSite> = "TOrmSite";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Add new members here too; ID is omitted.
template <>
inline constexpr auto RecordFields<TOrmSite> = std::array{
    VANTORLY_FIELD(TOrmSite, Name),      VANTORLY_FIELD(TOrmSite, Notes),
    VANTORLY_FIELD(TOrmSite, CreatedOn), VANTORLY_FIELD(TOrmSite, CreatedBy),
    VANTORLY_FIELD(TOrmSite, EditedOn),  VANTORLY_FIELD(TOrmSite, EditedBy),
    VANTORLY_FIELD(TOrmSite, IsActive),
};
#pragma GCC diagnostic pop

} // namespace vantorly
