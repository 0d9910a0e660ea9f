/*
 * Declares the job record, which carries its own client details, progress dates and status, and
 * registers its members in a field table for generic code. Display and search texts are computed
 * on demand from the members and are not stored.
 */
#pragma once
#include "Fields.h"

#include <string>
#include <vector>

namespace vantorly {

struct TOrmJob {
    TID ID = 0;
    // AccNo to CellNo match the members of TOrmClient but are separate values with no client ID
    // beside them, so changing a client record does not by itself change its jobs.
    std::string AccNo;
    std::string FirstName;
    std::string Surname;
    std::string Company;
    std::string VatNo;
    std::string Email;
    std::string Address;
    std::string CellNo;
    std::string Technician;
    std::string FaultDescr;
    std::string Solution;
    Currency VAT;
    // These five are TDateTime values, not packed stamps like CreatedOn, and no method here
    // converts them between zones.
    TDateTime JobLogged;
    TDateTime JobStart;
    TDateTime JobDone;
    TDateTime JobInvoiced;
    TDateTime JobFinalised;
    TJobStatus JobStatus = jsActive;
    std::string Notes;
    TCreateTime CreatedOn;
    std::string CreatedBy;
    TModTime EditedOn;
    std::string EditedBy;

    std::string CreatedOnText() const;
    std::string EditedOnText() const;
    // Gives an empty string when JobStatus has no entry in the name table.
    std::string StatusText() const;
    // Leaves out the client details, Technician, status and job dates.
    std::string SearchText() const;
};

using TOrmJobObjArray = std::vector<TOrmJob>;

template <> inline constexpr std::string_view RecordClassName<TOrmJob> = "TOrmJob";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The entries follow the order of declaration and omit ID.
template <>
inline constexpr auto RecordFields<TOrmJob> = std::array{
    VANTORLY_FIELD(TOrmJob, AccNo),        VANTORLY_FIELD(TOrmJob, FirstName),
    VANTORLY_FIELD(TOrmJob, Surname),      VANTORLY_FIELD(TOrmJob, Company),
    VANTORLY_FIELD(TOrmJob, VatNo),        VANTORLY_FIELD(TOrmJob, Email),
    VANTORLY_FIELD(TOrmJob, Address),      VANTORLY_FIELD(TOrmJob, CellNo),
    VANTORLY_FIELD(TOrmJob, Technician),   VANTORLY_FIELD(TOrmJob, FaultDescr),
    VANTORLY_FIELD(TOrmJob, Solution),     VANTORLY_FIELD(TOrmJob, VAT),
    VANTORLY_FIELD(TOrmJob, JobLogged),    VANTORLY_FIELD(TOrmJob, JobStart),
    VANTORLY_FIELD(TOrmJob, JobDone),      VANTORLY_FIELD(TOrmJob, JobInvoiced),
    VANTORLY_FIELD(TOrmJob, JobFinalised), VANTORLY_FIELD(TOrmJob, JobStatus),
    VANTORLY_FIELD(TOrmJob, Notes),        VANTORLY_FIELD(TOrmJob, CreatedOn),
    VANTORLY_FIELD(TOrmJob, CreatedBy),    VANTORLY_FIELD(TOrmJob, EditedOn),
    VANTORLY_FIELD(TOrmJob, EditedBy),
};
#pragma GCC diagnostic pop

} // namespace vantorly
