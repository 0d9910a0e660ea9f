/*
 * Gathers the record headers under one include and offers a compile-time walk over the record
 * types, so code that must treat each of them can be written once as a template.
 */
#pragma once
// Every record type of the system.
#include "Model.Bin.h"
#include "Model.Client.h"
#include "Model.Job.h"
#include "Model.JobDocs.h"
#include "Model.JobItems.h"
#include "Model.Site.h"
#include "Model.SiteDocs.h"
#include "Model.SiteItems.h"
#include "Model.Stock.h"
#include "Model.StockDocs.h"
#include "Model.StockMove.h"
#include "Model.Supplier.h"
#include "Model.User.h"
#include "Model.UserLogs.h"

namespace vantorly {

// Calls f.template operator()<R>() for each record type in model order.
template <class F> void forEachRecordType(F&& f) {
    // The same f is used throughout, so state it keeps carries over from type to type. The list is
    // kept by hand: a record type left out still compiles and is skipped silently.
    f.template operator()<TOrmStock>();
    f.template operator()<TOrmStockDoc>();
    f.template operator()<TOrmBin>();
    f.template operator()<TOrmUser>();
    f.template operator()<TOrmSupplier>();
    f.template operator()<TOrmClient>();
    f.template operator()<TOrmJob>();
    f.template operator()<TOrmJobDoc>();
    f.template operator()<TOrmJobItem>();
    f.template operator()<TOrmSite>();
    f.template operator()<TOrmSiteDoc>();
    f.template operator()<TOrmSiteItem>();
    f.template operator()<TOrmUserLogs>();
    f.template operator()<TOrmStockMove>();
}

} // namespace vantorly
