/*
 * Turns a set of jobs with their items and documents into job cards and shows them in a print
 * preview. PreviewJobCards gathers the job IDs, fetches what the caller did not pass, has
 * JobCardData sort the lines onto cards, then runs the preview that JobCardPreview builds. The
 * report is built by a callback the preview holds, so cards, shop details and the copy choice live
 * in that callback and not in the caller.
 */
#include "uJobCardPrint.h"

#include "uConfig.h"
#include "uReportPreview.h"
#include "uServiceAccess.h"

#include <QAction>

#include <memory>
#include <unordered_map>

namespace vantorly {

reports::TShopDetails ConfiguredShopDetails() {
    reports::TShopDetails shop;
    if (const TConfig* c = Config()) {
        shop.Name = c->ShopName;
        shop.Address = c->ShopAddress;
        shop.Phone = c->ShopPhone;
        shop.Email = c->ShopEmail;
        shop.VatNo = c->ShopVatNo;
        shop.LogoPath = c->ShopLogo;
    }
    return shop;
}

std::vector<reports::TJobCardData> JobCardData(const std::vector<const TOrmJob*>& jobs,
                                               const TOrmJobItemObjArray& items,
                                               const TOrmJobDocObjArray& docs) {
    std::vector<reports::TJobCardData> cards;
    // Maps a job's ID to its place in cards. Null jobs take no place: for job 7, null, job 9 the
    // map holds 7 -> 0 and 9 -> 1.
    std::unordered_map<TID, std::size_t> cardOf;
    for (const TOrmJob* job : jobs) {
        if (!job) continue;
        // Must run before the push_back, while cards.size() is still the index the new card will
        // get. emplace leaves an existing entry alone, so a repeated ID keeps pointing at its
        // first card.
        cardOf.emplace(job->ID, cards.size());
        cards.push_back({*job, {}, {}});
    }
    // A job listed twice gets its lines on its first card only.
    for (const TOrmJobItem& item : items)
        if (auto it = cardOf.find(item.JobID); it != cardOf.end()) cards[it->second].items.push_back(item);
    for (const TOrmJobDoc& doc : docs)
        if (auto it = cardOf.find(doc.JobID); it != cardOf.end()) cards[it->second].docs.push_back(doc);
    return cards;
}

bool PreviewJobCards(const std::vector<const TOrmJob*>& jobs, const TOrmJobItemObjArray* items,
                     const TOrmJobDocObjArray* docs, services::Session& session, QWidget* parent,
                     reports::TJobCardCopy copy) {
    TIDDynArray ids;
    for (const TOrmJob* job : jobs)
        if (job) ids.push_back(job->ID);
    // With no job left there is nothing to ask the server for, and the caller learns that no
    // preview was shown.
    if (ids.empty()) return false;
    // Declared out here because items and docs may be pointed at them below and are read after the
    // if blocks end.
    TOrmJobItemObjArray fetchedItems;
    TOrmJobDocObjArray fetchedDocs;
    if (!items) {
        if (!CallService([&] { return Need(session.JobItemService).ListJobItems(ids, fetchedItems); },
                         QStringLiteral("Error retrieving Job Item"), parent))
            return false;
        items = &fetchedItems;
    }
    if (!docs) {
        if (!CallService([&] { return Need(session.JobDocService).ListDocs(ids, fetchedDocs); },
                         QStringLiteral("Error retrieving Job Documents"), parent))
            return false;
        docs = &fetchedDocs;
    }

    // The temporary unique_ptr keeps the preview alive until exec returns, then deletes it.
    JobCardPreview(JobCardData(jobs, *items, *docs), copy, parent)->exec();
    return true;
}

std::unique_ptr<TReportPreview> JobCardPreview(std::vector<reports::TJobCardData> cards,
                                               reports::TJobCardCopy copy, QWidget* parent) {
    // The title and the PDF name read cards.front(), so they are made before cards is moved into
    // held. No cards at all gets the plural names.
    const bool one = cards.size() == 1;
    const QString title =
        one ? QStringLiteral("Job Card %1").arg(cards.front().job.ID) : QStringLiteral("Job Cards");
    const QString pdfName =
        one ? QStringLiteral("Job %1.pdf").arg(cards.front().job.ID) : QStringLiteral("Job Cards.pdf");
    auto held = std::make_shared<const std::vector<reports::TJobCardData>>(std::move(cards));
    // Shared by the report callback and the toolbar choice: toggling writes the value here, and
    // the next build of the report reads it.
    auto chosen = std::make_shared<reports::TJobCardCopy>(copy);
    const reports::TShopDetails shop = ConfiguredShopDetails();
    auto preview = std::make_unique<TReportPreview>(
        [held, chosen, shop] { return reports::BuildJobCards(*held, shop, *chosen); }, title, pdfName,
        parent);
    preview->AddChoice("act_CustomerCopy", QStringLiteral("Customer copy"),
                       copy == reports::TJobCardCopy::Customer, [chosen](bool on) {
                           *chosen = on ? reports::TJobCardCopy::Customer : reports::TJobCardCopy::Workshop;
                       });
    return preview;
}

} // namespace vantorly
