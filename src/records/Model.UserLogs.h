/*
 * Declares a log record that has creation stamps but no edit stamps, plus its field table for
 * generic code.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmUserLogs {
    TID ID = 0;
    std::string UserName;
    std::string Name;
    std::string Surname;
    std::string ClientVer;
    TCreateTime CreatedOn;
    std::string CreatedBy;

    // Defined on its own in Records.cpp, because the macro used for the other records also needs
    // an EditedOn member.
    std::string CreatedOnText() const;
    std::string SearchText() const;
};

using TOrmUserLogsObjArray = std::vector<TOrmUserLogs>;

template <> inline constexpr std::string_view RecordClassName<TOrmUserLogs> = "TOrmUserLogs";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The table has no edit entries and omits ID.
template <>
inline constexpr auto RecordFields<TOrmUserLogs> = std::array{
    VANTORLY_FIELD(TOrmUserLogs, UserName),  VANTORLY_FIELD(TOrmUserLogs, Name),
    VANTORLY_FIELD(TOrmUserLogs, Surname),   VANTORLY_FIELD(TOrmUserLogs, ClientVer),
    VANTORLY_FIELD(TOrmUserLogs, CreatedOn), VANTORLY_FIELD(TOrmUserLogs, CreatedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
