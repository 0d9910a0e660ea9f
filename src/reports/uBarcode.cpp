#include "uBarcode.h"

#include <zint.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vantorly::reports {

namespace {
struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
constexpr int QuietZone = 10;   // modules at each side
constexpr float BarHeight = 40; // in modules; drawn to the height the page gives it
} // namespace

TBarcodeSymbol Code128(const QByteArray& data) {
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) throw std::runtime_error("The barcode encoder has no memory left");
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0; // the number is printed beside it in large type
    symbol->whitespace_width = QuietZone;
    symbol->height = BarHeight;
    symbol->scale = 1;
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                   int(data.size()));
    if (rc >= ZINT_ERROR) throw std::invalid_argument(std::string("Barcode not possible: ") + symbol->errtxt);
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        throw std::runtime_error(std::string("Barcode not drawn: ") + symbol->errtxt);

    // The vector's units are a fixed multiple of the module; the symbol's
    // width in modules (quiet zones included) gives it.
    const double modules = symbol->width + 2.0 * QuietZone;
    const double unit = symbol->vector->width / modules;
    TBarcodeSymbol out;
    out.width = modules;
    out.height = symbol->vector->height / unit;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        out.bars.emplace_back(r->x / unit, r->y / unit, r->width / unit, r->height / unit);
    return out;
}

} // namespace vantorly::reports
