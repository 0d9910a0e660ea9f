/*
 * Declares a supplier record with the same members as the site record, and the name and field
 * table by which templates find it.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmSupplier {
    TID ID = 0;
    std::string Name;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;
    // A default-built supplier is inactive.
    bool IsActive = false;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // IsActive is not part of the text, so a search cannot tell active suppliers from inactive
    // ones.
    std::string SearchText() const;
};

using TOrmSupplierObjArray = std::vector<TOrmSupplier>;

template <> inline constexpr std::string_view RecordClassName<TOrmSupplier> = "TOrmSupplier";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// ID is omitted; a new member needs an entry here as well as in the struct.
template <>
inline constexpr auto RecordFields<TOrmSupplier> = std::array{
    VANTORLY_FIELD(TOrmSupplier, Name),      VANTORLY_FIELD(TOrmSupplier, Notes),
    VANTORLY_FIELD(TOrmSupplier, CreatedOn), VANTORLY_FIELD(TOrmSupplier, CreatedBy),
    VANTORLY_FIELD(TOrmSupplier, EditedOn),  VANTORLY_FIELD(TOrmSupplier, EditedBy),
    VANTORLY_FIELD(TOrmSupplier, IsActive),
};
#pragma GCC diagnostic pop

} // namespace vantorly
