#pragma once
// The layout file of a list: its whole column set and the header settings, in
// the client's own JSON form. Only this client writes and reads these files.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vantorly {

struct TListColumn {
    QString text;
    int width = 50;
    int position = 0; // display position; the column's index is its place in the set
    bool visible = true;
    int imageIndex = -1; // never stored
    friend bool operator==(const TListColumn&, const TListColumn&) = default;
};

struct TListLayout {
    int headerHeight = 38;
    bool columnsMovable = true;
    bool columnsResizable = true;
    std::vector<TListColumn> columns;
    friend bool operator==(const TListLayout&, const TListLayout&) = default;
};

// What a list offers the settings object for its layout file: its header
// state as bytes, and the sort pictures to clear before saving.
class ILayoutTree {
public:
    virtual ~ILayoutTree() = default;
    virtual void clearSortGlyphs() = 0;
    virtual QByteArray saveLayoutState() const = 0;
    // False when the bytes are not a layout this list can use (ignored then).
    virtual bool restoreLayoutState(const QByteArray& state) = 0;
};

QByteArray EncodeListLayout(const TListLayout& layout);
// Nothing for bytes that are not a layout of this client: not JSON, another
// format or version, missing or mistyped keys, positions that are not a
// permutation of the column indexes, widths out of range.
std::optional<TListLayout> DecodeListLayout(const QByteArray& bytes);

} // namespace vantorly
