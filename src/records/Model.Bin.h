/*
 * Declares one plain record together with a compile-time field table, through which generic code
 * can reach the members without naming them.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmBin {
    TID ID = 0;
    std::string Bin;
    std::string Location;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;
    bool IsActive = false;

    // Both stamps are taken as UTC and shown in local time; the packed values themselves stay
    // unchanged.
    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    std::string SearchText() const;
};

using TOrmBinObjArray = std::vector<TOrmBin>;

template <> inline constexpr std::string_view RecordClassName<TOrmBin> = "TOrmBin";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// ID has no entry here. A new member needs its own entry, or code that walks the table will not
// see it.
template <>
inline constexpr auto RecordFields<TOrmBin> = std::array{
    VANTORLY_FIELD(TOrmBin, Bin),       VANTORLY_FIELD(TOrmBin, Location),  VANTORLY_FIELD(TOrmBin, Notes),
    VANTORLY_FIELD(TOrmBin, CreatedOn), VANTORLY_FIELD(TOrmBin, CreatedBy), VANTORLY_FIELD(TOrmBin, EditedOn),
    VANTORLY_FIELD(TOrmBin, EditedBy),  VANTORLY_FIELD(TOrmBin, IsActive),
};
#pragma GCC diagnostic pop

} // namespace vantorly
