#pragma once
// The shared pictures of every window: three image lists filled from the SVG
// icons in src/resources, rendered once at the sizes the windows draw.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

#include <vector>

namespace vantorly {

// Indexes of il_MultiSize; other windows rely on them.
namespace ImageIndex {
inline constexpr int About = 0;
inline constexpr int Add = 2;
inline constexpr int Edit = 3;
inline constexpr int Delete = 4;
inline constexpr int Ok = 5;
inline constexpr int Cancel = 6;  // also Exit and Close
inline constexpr int Refresh = 9; // also "Select Invert"
inline constexpr int SelectAll = 10;
inline constexpr int SelectNone = 13;
inline constexpr int ActiveTab = 14;
inline constexpr int Password = 20; // also the login picture
} // namespace ImageIndex

// Indexes of il_SortIcons.
namespace SortImage {
inline constexpr int Ascending = 0;
inline constexpr int Descending = 1;
} // namespace SortImage

// A list of pictures by index, each rendered at the list's sizes (and at
// twice those for high-density screens). An index without a picture gives an
// empty icon.
class TImageList {
public:
    explicit TImageList(QList<int> sizes);

    // Appends the SVG at resourcePath; throws when it cannot be read.
    void add(const QString& resourcePath);
    void addEmpty();

    int count() const { return int(icons_.size()); }
    QList<int> sizes() const { return sizes_; }
    QIcon icon(int index) const;
    // The picture drawn at size x size pixels (null for an empty index).
    QPixmap pixmap(int index, int size) const;

private:
    QList<int> sizes_;
    std::vector<QIcon> icons_;
};

class TResources {
public:
    TResources();

    TImageList il_MultiSize{{16, 24, 32, 128}};
    TImageList il_SortIcons{{16}};
    TImageList il_App_128x128{{128}};
};

// The program-wide resources; CreateResources makes them once (start-up).
TResources& CreateResources();
// Creates them on first use, so windows opened by tests need no start-up.
TResources& Resources();

} // namespace vantorly
