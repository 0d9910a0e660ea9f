/*
 * Describes a file that belongs to a stock item and exposes that description through a field
 * table, so generic code can treat it like the other document records.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmStockDoc {
    TID ID = 0;
    // Holds the owner's number and is zero until set; the struct itself does not look the item up.
    std::int64_t StockID = 0;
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

    // No zone shift is applied to FileDate, so its text can differ by the local offset from an
    // audit text for the same packed value.
    std::string FileDateText() const;
    std::string CreatedOnText() const;
    std::string EditedOnText() const;
};

using TOrmStockDocObjArray = std::vector<TOrmStockDoc>;

template <> inline constexpr std::string_view RecordClassName<TOrmStockDoc> = "TOrmStockDoc";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// ID is left out, StockID is included.
template <>
inline constexpr auto RecordFields<TOrmStockDoc> = std::array{
    VANTORLY_FIELD(TOrmStockDoc, StockID),   VANTORLY_FIELD(TOrmStockDoc, DocType),
    VANTORLY_FIELD(TOrmStockDoc, FileName),  VANTORLY_FIELD(TOrmStockDoc, FileSize),
    VANTORLY_FIELD(TOrmStockDoc, FileDate),  VANTORLY_FIELD(TOrmStockDoc, CheckSum),
    VANTORLY_FIELD(TOrmStockDoc, FileExt),   VANTORLY_FIELD(TOrmStockDoc, Notes),
    VANTORLY_FIELD(TOrmStockDoc, CreatedOn), VANTORLY_FIELD(TOrmStockDoc, CreatedBy),
    VANTORLY_FIELD(TOrmStockDoc, EditedOn),  VANTORLY_FIELD(TOrmStockDoc, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
