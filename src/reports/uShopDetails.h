#pragma once
// The workshop's own details at the top of every printed document.
#include "uReportDocument.h"

#include <QImage>

#include <string>
#include <vector>

namespace vantorly::reports {

// From the settings; UTF-8, any of them may be empty.
struct TShopDetails {
    std::string Name, Address, Phone, Email, VatNo;
    std::string LogoPath; // a picture file; empty: no logo
};

// The masthead's lines of the workshop: name, address lines, phone, e-mail
// and VAT number, an empty detail leaving out its line and label alike.
std::vector<TTextLine> ShopLines(const TShopDetails& shop);

// The logo picture, or a null image when there is none. A file that cannot
// be read as a picture gives a null image and a warning on `document` that
// says why, so the document prints without it.
QImage LoadLogo(const TShopDetails& shop, TReportDocument& document);

} // namespace vantorly::reports
