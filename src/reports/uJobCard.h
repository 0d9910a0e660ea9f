#pragma once
// The job card: the printed document of a repair job, given to the customer
// when a device comes in and when it goes back. Built from the records alone,
// so it prints from the jobs view, from a choice of several jobs, or in a
// test without a printer.
#include "uReportDocument.h"
#include "uShopDetails.h"

#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#endif

#include <vector>

namespace vantorly::reports {

// One card's records: the job, its item lines and its documents, each in
// the order they print.
struct TJobCardData {
    TOrmJob job;
    std::vector<TOrmJobItem> items;
    std::vector<TOrmJobDoc> docs;
};

enum class TJobCardCopy {
    Workshop, // with prices and totals
    Customer, // the same card without prices and totals, handed over at intake
};

// One document of one card per job, in the order given; each card starts on
// a new page and numbers its own pages. The totals are those of the records'
// totals rule at the job's own VAT rate.
TReportDocument BuildJobCards(const std::vector<TJobCardData>& cards, const TShopDetails& shop,
                              TJobCardCopy copy = TJobCardCopy::Workshop);

} // namespace vantorly::reports
