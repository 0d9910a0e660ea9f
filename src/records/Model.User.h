/*
 * Declares the user record and its field table, and offers display texts that are derived from the
 * members at each call.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmUser {
    TID ID = 0;
    std::string UserName;
    std::string Name;
    std::string Surname;
    std::string Email;
    std::string Role;
    // SearchText leaves this member out, so it never shows up in search matches; keep it that way
    // when extending that method.
    std::string UserPass;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;
    bool IsActive = false;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // Words the flag through YesNoText; SearchText does not include it.
    std::string IsActiveText() const;
    std::string SearchText() const;
};

using TOrmUserObjArray = std::vector<TOrmUser>;

template <> inline constexpr std::string_view RecordClassName<TOrmUser> = "TOrmUser";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Lists the stored members in order of declaration, without ID.
template <>
inline constexpr auto RecordFields<TOrmUser> = std::array{
    VANTORLY_FIELD(TOrmUser, UserName),  VANTORLY_FIELD(TOrmUser, Name),
    VANTORLY_FIELD(TOrmUser, Surname),   VANTORLY_FIELD(TOrmUser, Email),
    VANTORLY_FIELD(TOrmUser, Role),      VANTORLY_FIELD(TOrmUser, UserPass),
    VANTORLY_FIELD(TOrmUser, Notes),     VANTORLY_FIELD(TOrmUser, CreatedOn),
    VANTORLY_FIELD(TOrmUser, CreatedBy), VANTORLY_FIELD(TOrmUser, EditedOn),
    VANTORLY_FIELD(TOrmUser, EditedBy),  VANTORLY_FIELD(TOrmUser, IsActive),
};
#pragma GCC diagnostic pop

} // namespace vantorly
