/*
 * Pairs a client record with the class name and field table that templates look up by type, so
 * generic code can handle it like the other records.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmClient {
    TID ID = 0;
    std::string AccNo;
    std::string FirstName;
    std::string Surname;
    std::string Company;
    std::string VatNo;
    std::string Email;
    std::string Address;
    std::string CellNo;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;
    // Starts false, so a default-built client is inactive until someone sets the flag.
    bool IsActive = false;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // Covers the text members and both audit stamps, but neither ID nor IsActive, in one
    // upper-case string.
    std::string SearchText() const;
};

using TOrmClientObjArray = std::vector<TOrmClient>;

template <> inline constexpr std::string_view RecordClassName<TOrmClient> = "TOrmClient";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// std::array deduces its element type and length from the entries, so every entry must have the
// same type. ID is not among them.
template <>
inline constexpr auto RecordFields<TOrmClient> = std::array{
    VANTORLY_FIELD(TOrmClient, AccNo),     VANTORLY_FIELD(TOrmClient, FirstName),
    VANTORLY_FIELD(TOrmClient, Surname),   VANTORLY_FIELD(TOrmClient, Company),
    VANTORLY_FIELD(TOrmClient, VatNo),     VANTORLY_FIELD(TOrmClient, Email),
    VANTORLY_FIELD(TOrmClient, Address),   VANTORLY_FIELD(TOrmClient, CellNo),
    VANTORLY_FIELD(TOrmClient, Notes),     VANTORLY_FIELD(TOrmClient, CreatedOn),
    VANTORLY_FIELD(TOrmClient, CreatedBy), VANTORLY_FIELD(TOrmClient, EditedOn),
    VANTORLY_FIELD(TOrmClient, EditedBy),  VANTORLY_FIELD(TOrmClient, IsActive),
};
#pragma GCC diagnostic pop

} // namespace vantorly
