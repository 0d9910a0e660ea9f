/*
 * Turns a list layout into JSON bytes and back. Encoding checks nothing, while decoding is strict:
 * it refuses the whole layout at the first missing, mistyped or out-of-range value, so a caller
 * gets either a complete layout or nothing.
 */
#include "uListLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vantorly {

namespace {
constexpr auto FormatName = "vantorly-list-layout";
constexpr int FormatVersion = 1;
constexpr int MaxColumns = 1000;
constexpr int MaxWidth = 100000;

// Both limits are inclusive. JSON numbers arrive as double, so 38.0 passes as 38 while 38.5 is
// refused.
std::optional<int> intIn(const QJsonObject& o, const char* key, int lo, int hi) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<long long>(d)) || d < lo || d > hi) return std::nullopt;
    return static_cast<int>(d);
}

std::optional<bool> boolOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}
} // namespace

// The image index is left out, and the place in the vector is written as "index" so that decoding
// can verify the order. QJsonObject sorts its keys, so the order in the file is not the one
// written here.
QByteArray EncodeListLayout(const TListLayout& layout) {
    QJsonArray columns;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const TListColumn& c = layout.columns[i];
        columns.append(QJsonObject{{"index", int(i)},
                                   {"text", c.text},
                                   {"width", c.width},
                                   {"position", c.position},
                                   {"visible", c.visible}});
    }
    const QJsonObject header{{"height", layout.headerHeight},
                             {"movable", layout.columnsMovable},
                             {"resizable", layout.columnsResizable}};
    const QJsonObject root{
        {"format", FormatName}, {"version", FormatVersion}, {"header", header}, {"columns", columns}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<TListLayout> DecodeListLayout(const QByteArray& bytes) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != QLatin1String(FormatName)) return std::nullopt;
    // The range is the single version 1, so any other number gives an empty optional, which also
    // compares unequal.
    if (intIn(root, "version", FormatVersion, FormatVersion) != FormatVersion) return std::nullopt;

    TListLayout layout;
    const QJsonValue headerValue = root.value("header");
    if (!headerValue.isObject()) return std::nullopt;
    const QJsonObject header = headerValue.toObject();
    const auto height = intIn(header, "height", 0, 1000);
    const auto movable = boolOf(header, "movable");
    const auto resizable = boolOf(header, "resizable");
    // These test whether the values were present, not what they are: a stored false for "movable"
    // is accepted.
    if (!height || !movable || !resizable) return std::nullopt;
    layout.headerHeight = *height;
    layout.columnsMovable = *movable;
    layout.columnsResizable = *resizable;

    const QJsonValue columnsValue = root.value("columns");
    if (!columnsValue.isArray()) return std::nullopt;
    const QJsonArray columns = columnsValue.toArray();
    // Checked before the count is narrowed to int and used to size the vector below.
    if (columns.size() > MaxColumns) return std::nullopt;
    const int n = int(columns.size());
    std::vector<bool> positionTaken(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        if (!columns[i].isObject()) return std::nullopt;
        const QJsonObject c = columns[i].toObject();
        // The range i to i accepts only the column's own place, so a reordered or missing entry is
        // refused.
        const auto index = intIn(c, "index", i, i); // stored in index order
        const auto width = intIn(c, "width", 0, MaxWidth);
        const auto position = intIn(c, "position", 0, n - 1);
        const auto visible = boolOf(c, "visible");
        const QJsonValue text = c.value("text");
        if (!index || !width || !position || !visible || !text.isString()) return std::nullopt;
        // With n positions, each from 0 to n - 1 and none taken twice, the result must be a
        // permutation. For three columns 2, 0, 1 passes, while 2, 0, 2 fails at the third.
        if (positionTaken[std::size_t(*position)]) return std::nullopt;
        positionTaken[std::size_t(*position)] = true;
        // The -1 is the image index, which is not stored, so a decoded column starts without a
        // picture.
        layout.columns.push_back(TListColumn{text.toString(), *width, *position, *visible, -1});
    }
    return layout;
}

} // namespace vantorly
