#pragma once
// Printing job cards from what a window holds: the jobs, and their items and
// documents where they were loaded; what was not loaded is fetched with the
// jobs view's calls and messages. One preview for the whole list.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uJobCard.h"
#endif

#include <memory>
#include <vector>

class QWidget;

namespace vantorly {

// The workshop's details of the settings (all empty without a settings object).
reports::TShopDetails ConfiguredShopDetails();

// The cards of `jobs`, in that order, each with the lines of `items` and
// `docs` that belong to it, in their order there.
std::vector<reports::TJobCardData> JobCardData(const std::vector<const TOrmJob*>& jobs,
                                               const TOrmJobItemObjArray& items,
                                               const TOrmJobDocObjArray& docs);

class TReportPreview;

// The print preview of these cards, with the customer copy as a choice on
// its toolbar (chosen at first when `copy` says so); not shown yet.
std::unique_ptr<TReportPreview> JobCardPreview(std::vector<reports::TJobCardData> cards,
                                               reports::TJobCardCopy copy, QWidget* parent);

// Opens the print preview of the job cards of `jobs`. `items` and `docs`
// hold the lines of these jobs as the caller loaded them, or are null when
// they were not loaded: they are then fetched for these jobs ("Error
// retrieving Job Item", "Error retrieving Job Documents" when refused, and
// nothing is shown). Returns whether the preview was shown.
bool PreviewJobCards(const std::vector<const TOrmJob*>& jobs, const TOrmJobItemObjArray* items,
                     const TOrmJobDocObjArray* docs, services::Session& session, QWidget* parent,
                     reports::TJobCardCopy copy = reports::TJobCardCopy::Workshop);

} // namespace vantorly
