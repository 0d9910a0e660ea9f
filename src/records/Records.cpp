// Display and search operations of the records.
#include "Records.h"

#include "Display.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

namespace vantorly {

namespace {

// A part is a text or a formatter that appends its text; the whole is built
// in one string, as the lists build one for every row.
template <class Part> std::size_t sizeHint(const Part& part) {
    // A formatter's length is unknown until it runs, so 24 is an estimate. It only sizes the
    // reservation; a longer text still fits because the string grows.
    if constexpr (std::is_invocable_v<const Part&, std::string&>)
        return 24;
    else
        return std::string_view(part).size();
}
// Uses the same test as sizeHint to tell a formatter from a text, so a new kind of part must be
// handled in both.
template <class Part> void appendPart(std::string& s, const Part& part) {
    if constexpr (std::is_invocable_v<const Part&, std::string&>)
        part(s);
    else
        s.append(part);
}
// Joins the parts in argument order with nothing between them, so "ab" followed by "cd" gives
// "ABCD" and a search can match across two neighbours. At least one part is needed, as the sum
// over an empty pack does not compile.
template <class... Parts> std::string searchText(const Parts&... parts) {
    std::string s;
    s.reserve((sizeHint(parts) + ...));
    (appendPart(s, parts), ...);
    // Done once at the end so that formatter output is covered too. Only a..z change, so a search
    // term has to be upper-cased by the same rule to match.
    AsciiUpperInPlace(s);
    return s;
}

// The formatters hold their value by copy, so they stay valid after the argument they were made
// from is gone.
auto money(Currency value) {
    return [value](std::string& s) { AppendMoneyText(s, value); };
}
auto number(double value) {
    return [value](std::string& s) { AppendGeneralNumberText(s, value); };
}
auto serverStamp(TTimeLog stamp) {
    return [stamp](std::string& s) { AppendServerStampText(s, stamp); };
}

// An ordinal past the end of the table gives an empty text instead of reading beyond it.
template <std::size_t N, class E> std::string nameOf(const std::array<std::string_view, N>& names, E e) {
    return std::size_t(e) < N ? std::string(names[std::size_t(e)]) : std::string();
}

// Quantity x price in fixed point: the quantity is rounded to four decimals
// (ties to even), the product is cut back to four decimals toward zero.
Currency lineTotal(double quantity, Currency price) {
    // Ties go to even under the default rounding mode, which nearbyint follows. A quantity of 1.5
    // becomes 15000.
    double scaled = std::nearbyint(quantity * 10000.0);
    // NaN, infinity and sizes near the 64-bit limit (about 9.22e18) give a zero total, because
    // converting them to int64 would be undefined.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return Currency{};
    // Both factors carry a scale of 10000, so one is divided out: 1.5 at 24.99 is 15000 * 249900 /
    // 10000 = 374850, or 37.485. The product of two 64-bit values needs the 128-bit type.
    __int128 product = __int128(std::int64_t(scaled)) * price.raw() / 10000;
    constexpr __int128 maxRaw = std::numeric_limits<std::int64_t>::max();
    constexpr __int128 minRaw = std::numeric_limits<std::int64_t>::min();
    // A total beyond the 64-bit range stops at the nearest limit; the plain cast would wrap it.
    if (product > maxRaw) product = maxRaw;
    if (product < minRaw) product = minRaw;
    return Currency::fromRaw(std::int64_t(product));
}

} // namespace

// For records that have both CreatedOn and EditedOn.
#define VANTORLY_AUDIT_TEXTS(Rec)                                                                            \
    std::string Rec::CreatedOnText() const { return ServerStampText(CreatedOn); }                            \
    std::string Rec::EditedOnText() const { return ServerStampText(EditedOn); }

VANTORLY_AUDIT_TEXTS(TOrmStock)
VANTORLY_AUDIT_TEXTS(TOrmBin)
VANTORLY_AUDIT_TEXTS(TOrmSupplier)
VANTORLY_AUDIT_TEXTS(TOrmJob)
VANTORLY_AUDIT_TEXTS(TOrmJobDoc)
VANTORLY_AUDIT_TEXTS(TOrmStockDoc)
VANTORLY_AUDIT_TEXTS(TOrmSiteDoc)
VANTORLY_AUDIT_TEXTS(TOrmJobItem)
VANTORLY_AUDIT_TEXTS(TOrmSiteItem)
VANTORLY_AUDIT_TEXTS(TOrmClient)
VANTORLY_AUDIT_TEXTS(TOrmSite)
VANTORLY_AUDIT_TEXTS(TOrmUser)
#undef VANTORLY_AUDIT_TEXTS

std::string TOrmUserLogs::CreatedOnText() const { return ServerStampText(CreatedOn); }
// Written out because this record has no EditedOn for the macro to use.
std::string TOrmStockMove::CreatedOnText() const { return ServerStampText(CreatedOn); }

std::string TOrmStock::StatusText() const { return nameOf(StockStatusNames, Status); }
std::string TOrmStock::CostPriceText() const { return MoneyText(CostPrice); }
std::string TOrmStock::SalePriceText() const { return MoneyText(SalePrice); }
std::string TOrmStock::SearchText() const {
    // The same bounds rule as nameOf, but as a view, so no temporary string is built for each row.
    const std::string_view status =
        std::size_t(Status) < StockStatusNames.size() ? StockStatusNames[std::size_t(Status)] : "";
    // Money, numbers and stamps go in as formatted text, so a search matches them as written out,
    // not their raw values.
    return searchText(Descr, money(CostPrice), number(LevelCurr), number(LevelMin), money(SalePrice), status,
                      Category, Supplier, Manufact, ModelNo, SerialNo, Bin, number(LevelMax), Notes,
                      CreatedBy, serverStamp(CreatedOn), EditedBy, serverStamp(EditedOn));
}

std::string TOrmBin::SearchText() const {
    return searchText(Bin, Location, Notes, CreatedBy, serverStamp(CreatedOn), EditedBy,
                      serverStamp(EditedOn));
}

std::string TOrmSupplier::SearchText() const {
    return searchText(Name, Notes, CreatedBy, serverStamp(CreatedOn), EditedBy, serverStamp(EditedOn));
}

std::string TOrmJob::StatusText() const { return nameOf(JobStatusNames, JobStatus); }
std::string TOrmJob::SearchText() const {
    return searchText(Notes, CreatedBy, serverStamp(CreatedOn), EditedBy, serverStamp(EditedOn), FaultDescr,
                      Solution);
}

std::string TOrmJobDoc::FileDateText() const { return StampText(FileDate); }
std::string TOrmStockDoc::FileDateText() const { return StampText(FileDate); }
std::string TOrmSiteDoc::FileDateText() const { return StampText(FileDate); }

std::string TOrmJobItem::SalePriceText() const { return MoneyText(SalePrice); }
Currency TOrmJobItem::LineTotal() const { return lineTotal(Quantity, SalePrice); }
// The four-decimal total is rounded again for display: 37.485 shows as 37.49, so shown lines may
// not add up to a sum of the exact totals.
std::string TOrmJobItem::LineTotalText() const { return MoneyText(LineTotal()); }
std::string TOrmSiteItem::SalePriceText() const { return MoneyText(SalePrice); }
Currency TOrmSiteItem::LineTotal() const { return lineTotal(Quantity, SalePrice); }
std::string TOrmSiteItem::LineTotalText() const { return MoneyText(LineTotal()); }

std::string TOrmUserLogs::SearchText() const {
    return searchText(Name, UserName, Name, Surname, ClientVer, CreatedBy, serverStamp(CreatedOn));
}

std::string TOrmClient::SearchText() const {
    return searchText(AccNo, FirstName, Surname, Company, Email, VatNo, Address, CellNo, Notes, CreatedBy,
                      serverStamp(CreatedOn), EditedBy, serverStamp(EditedOn));
}

std::string TOrmSite::SearchText() const {
    return searchText(Name, Notes, CreatedBy, serverStamp(CreatedOn), EditedBy, serverStamp(EditedOn));
}

std::string TOrmUser::IsActiveText() const { return std::string(YesNoText(IsActive)); }
std::string TOrmUser::SearchText() const {
    return searchText(Name, UserName, Name, Surname, Email, Role, Notes, CreatedBy, serverStamp(CreatedOn),
                      EditedBy, serverStamp(EditedOn));
}

} // namespace vantorly
