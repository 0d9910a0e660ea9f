/*
 * Renders SVG pictures from the Qt resource system into indexed icon lists. Adding a picture
 * parses its SVG and draws it at ratio 1 and ratio 2 for each list size, collecting the pixmaps in
 * one QIcon. The TResources constructor registers the resources and then fills its lists; the two
 * accessors create that object on the first call and return the same one afterwards.
 */
#include "uResources.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <stdexcept>

// The resources live in a static library: nothing references their object
// file, so they are registered by name here.
static void initShellResources() { Q_INIT_RESOURCE(vantorly); }

namespace vantorly {

namespace {
std::unique_ptr<TResources> g_resources;

QPixmap render(QSvgRenderer& svg, int size, qreal ratio) {
    const int pixels = qRound(size * ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the parts the SVG leaves
    // uncovered would show garbage.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    QPixmap pm = QPixmap::fromImage(image);
    // Size 16 at ratio 2 has 32 pixels; the ratio makes Qt draw them as 16 logical units instead
    // of twice as large.
    pm.setDevicePixelRatio(ratio);
    return pm;
}
} // namespace

TImageList::TImageList(QList<int> sizes) : sizes_(std::move(sizes)) {}

void TImageList::add(const QString& resourcePath) {
    QSvgRenderer svg(resourcePath);
    // Thrown before the list is touched, so a failed add leaves the count and the existing indexes
    // unchanged.
    if (!svg.isValid()) throw std::runtime_error("Cannot load the picture " + resourcePath.toStdString());
    QIcon icon;
    for (int size : sizes_) {
        icon.addPixmap(render(svg, size, 1.0));
        icon.addPixmap(render(svg, size, 2.0));
    }
    icons_.push_back(icon);
}

void TImageList::addEmpty() { icons_.emplace_back(); }

QIcon TImageList::icon(int index) const {
    if (index < 0 || index >= count()) return {};
    return icons_[std::size_t(index)];
}

QPixmap TImageList::pixmap(int index, int size) const {
    QIcon i = icon(index);
    if (i.isNull()) return {};
    return i.pixmap(QSize(size, size));
}

TResources::TResources() {
    // Has to precede the adds: until the resources are registered their paths are not found and
    // add throws.
    initShellResources();
    // il_MultiSize: the index is the contract, so every slot is filled in order.
    const char* multi[] = {
        "about",      // 0
        nullptr,      // 1
        "add",        // 2
        "edit",       // 3
        "delete",     // 4
        "ok",         // 5
        "cancel",     // 6
        nullptr,      // 7
        nullptr,      // 8
        "refresh",    // 9
        "selectall",  // 10
        nullptr,      // 11
        nullptr,      // 12
        "selectnone", // 13
        "activetab",  // 14
        nullptr,      // 15
        nullptr,      // 16
        nullptr,      // 17
        nullptr,      // 18
        nullptr,      // 19
        "password",   // 20
    };
    for (const char* name : multi) {
        // Skipping a null name instead would move "add" from index 2 to 1 and shift what follows.
        if (name)
            il_MultiSize.add(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
        else
            il_MultiSize.addEmpty();
    }
    il_SortIcons.add(QStringLiteral(":/icons/sortup.svg"));
    il_SortIcons.add(QStringLiteral(":/icons/sortdown.svg"));
    il_App_128x128.add(QStringLiteral(":/icons/vantorly.svg"));
}

TResources& CreateResources() {
    if (!g_resources) g_resources = std::make_unique<TResources>();
    return *g_resources;
}

TResources& Resources() { return CreateResources(); }

} // namespace vantorly
