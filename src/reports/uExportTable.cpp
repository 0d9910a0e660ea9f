#include "uExportTable.h"

#include <algorithm>
#include <utility>

namespace vantorly::reports {

TExportTable::TExportTable(std::string name, std::vector<TExportColumn> columns)
    : name_(std::move(name)), columns_(std::move(columns)) {}

void TExportTable::Reserve(std::size_t rows, std::size_t textBytes) {
    cells_.reserve(rows * columns_.size());
    chars_.reserve(textBytes);
}

void TExportTable::AddCell(std::string_view shownText, TCellValue value) {
    if (inRow_ >= columns_.size()) return;
    cells_.push_back(Cell{chars_.size(), shownText.size(), value});
    chars_.append(shownText);
    ++inRow_;
}

void TExportTable::EndRow() {
    while (inRow_ < columns_.size())
        AddCell({});
    inRow_ = 0;
    ++rows_;
}

namespace {
// The length of the UTF-8 sequence that starts with this byte (1 for a
// byte that starts none, so that broken text still moves on).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}
} // namespace

std::string SheetName(std::string_view listName) {
    constexpr std::size_t MaxCharacters = 31;
    std::string name;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < listName.size() && characters < MaxCharacters;) {
        const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(listName[i])), listName.size() - i);
        const char c = listName[i];
        if (n == 1 && (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\' ||
                       static_cast<unsigned char>(c) < 0x20))
            name += ' ';
        else
            name.append(listName.substr(i, n));
        i += n;
        ++characters;
    }
    // Apostrophes and blanks at either end: Excel refuses a name that starts
    // or ends with an apostrophe.
    auto trimmable = [](char c) { return c == '\'' || c == ' '; };
    while (!name.empty() && trimmable(name.back()))
        name.pop_back();
    std::size_t first = 0;
    while (first < name.size() && trimmable(name[first]))
        ++first;
    name.erase(0, first);
    if (name.empty()) return "Sheet1";
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (folded == "history") return name + " list";
    return name;
}

} // namespace vantorly::reports
