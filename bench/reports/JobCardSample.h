/*
 * Fills a job card and the matching shop details with fixed texts, so runs can be compared with
 * each other. Only the ID and the number of item lines come from the caller; the items vary by the
 * remainder of their line number, which mixes short and wrapping lines without random data. Both
 * functions return plain values and share no state, and being inline they can be included from
 * several sources.
 */
#pragma once
// A job card with everything filled in and `lines` item lines, for the
// benchmark and the screenshot tool.
#include "uJobCard.h"

#include "TimeStamp.h"

#include <string>

namespace vantorly::bench {

inline reports::TJobCardData SampleJobCard(TID id, int lines) {
    reports::TJobCardData card;
    TOrmJob& j = card.job;
    j.ID = id;
    j.AccNo = "ACC-0042";
    j.FirstName = "Thandi";
    j.Surname = "Mokoena";
    j.Company = "Harbour Traders";
    j.VatNo = "4987654321";
    j.Email = "thandi@harbour.example";
    j.Address = "7 Dock Street\nWoodstock\nCape Town 7925";
    j.CellNo = "082 555 0199";
    j.Technician = "Pieter van Wyk";
    j.FaultDescr =
        "Laptop does not charge; the screen flickers after a few minutes of use and the fan is loud.";
    j.Solution =
        "Replaced the charging port and the backlight inverter, cleaned the fan and renewed the thermal "
        "paste. Ran a four-hour burn-in test without faults.";
    j.Notes = "Customer wants the old parts back. Call before 17:00.";
    j.VAT = Currency::fromRaw(150000);
    j.JobLogged = EncodeDateTime({2024, 3, 5, 9, 15, 0, 0});
    j.JobStart = EncodeDateTime({2024, 3, 6, 10, 0, 30, 0});
    j.JobDone = EncodeDateTime({2024, 3, 8, 16, 45, 0, 0});
    j.JobStatus = jsCompleted;
    for (int n = 1; n <= lines; ++n) {
        TOrmJobItem i;
        i.ID = n;
        i.JobID = id;
        i.ModelNo = "PRT-" + std::to_string(1000 + n);
        i.Description = n % 7 == 0
                            ? "Replacement part with a longer description that wraps onto a second line"
                            : "Replacement part " + std::to_string(n);
        i.SerialNo = n % 3 == 0 ? "SN" + std::to_string(770000 + n) : "";
        i.Quantity = n % 4 == 0 ? 1.5 : 1;
        i.SalePrice = Currency::fromRaw(12500 * (n % 50 + 1));
        card.items.push_back(i);
    }
    for (const char* name : {"front.jpg", "quote-42.pdf"}) {
        TOrmJobDoc d;
        d.JobID = id;
        d.DocType = "Photo";
        d.FileName = name;
        card.docs.push_back(d);
    }
    return card;
}

inline reports::TShopDetails SampleShop() {
    // Filled by position, so a field added in the middle of the struct would shift the texts after
    // it.
    return {"Fix-It & Sons Repairs",
            "12 Main Road\nSea Point, Cape Town",
            "+27 21 555 0100",
            "desk@fixit.example",
            "4123456789",
            ""};
}

} // namespace vantorly::bench
