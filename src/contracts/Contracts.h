#pragma once
// Every service contract.
#include "Model.Stock.Contract.h"
#include "Model.Bin.Contract.h"
#include "Model.Supplier.Contract.h"
#include "Model.Job.Contract.h"
#include "Model.JobDocs.Contract.h"
#include "Model.JobItems.Contract.h"
#include "Model.StockDocs.Contract.h"
#include "Model.UserLogs.Contract.h"
#include "Model.Client.Contract.h"
#include "Model.Site.Contract.h"
#include "Model.SiteDocs.Contract.h"
#include "Model.SiteItems.Contract.h"
#include "Model.User.Contract.h"
#include "Model.StockLedger.Contract.h"

namespace vantorly::services {

// Calls f.template operator()<I>() for each contract in the order the session defines them.
template <class F> void forEachContract(F&& f) {
    f.template operator()<IJobService>();
    f.template operator()<IJobDocService>();
    f.template operator()<IJobItemService>();
    f.template operator()<IStockDocService>();
    f.template operator()<IUserService>();
    f.template operator()<IBinService>();
    f.template operator()<ISupplierService>();
    f.template operator()<IStockService>();
    f.template operator()<IClientService>();
    f.template operator()<ISiteService>();
    f.template operator()<ISiteDocService>();
    f.template operator()<ISiteItemService>();
    f.template operator()<IUserLogsService>();
    f.template operator()<IStockLedgerService>();
}

} // namespace vantorly::services
