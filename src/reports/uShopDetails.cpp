/*
 * Turns the workshop's settings into what a masthead takes, styled text lines and a logo image.
 * Both functions trim the settings first, so a detail of blanks alone counts as empty.
 */
#include "uShopDetails.h"

#include <QFileInfo>
#include <QImageReader>

namespace vantorly::reports {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s).trimmed(); }
} // namespace

std::vector<TTextLine> ShopLines(const TShopDetails& shop) {
    std::vector<TTextLine> lines;
    auto add = [&](const QString& label, const std::string& value, TTextStyle style = TTextStyle::Body) {
        const QString v = text(value);
        // A phone of " 555 " gives the line "Tel: 555"; one of blanks gives no line.
        if (!v.isEmpty()) lines.push_back({label + v, style});
    };
    add(QString(), shop.Name, TTextStyle::Title);
    add(QString(), shop.Address);
    add(QStringLiteral("Tel: "), shop.Phone);
    add(QStringLiteral("Email: "), shop.Email);
    add(QStringLiteral("VAT No: "), shop.VatNo);
    return lines;
}

QImage LoadLogo(const TShopDetails& shop, TReportDocument& document) {
    const QString path = QString::fromStdString(shop.LogoPath).trimmed();
    if (path.isEmpty()) return {};
    QImage logo;
    QString why;
    if (!QFileInfo(path).isFile()) {
        why = QStringLiteral("no such file");
    } else {
        QImageReader reader(path);
        // Turns or mirrors the picture as its metadata asks, which a plain read would ignore.
        reader.setAutoTransform(true);
        if (!reader.read(&logo)) why = reader.errorString();
    }
    // Both branches end here: a null image means failure, whether or not a reason is known yet.
    if (logo.isNull()) {
        if (why.isEmpty()) why = QStringLiteral("not a picture");
        document.Warn(QStringLiteral("Logo \"%1\" not printed: %2").arg(path, why));
        return {};
    }
    return logo;
}

} // namespace vantorly::reports
