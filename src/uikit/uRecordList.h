#pragma once
// The typed side of a list: a view's column table over its record type, the
// rows filled from the view's record array, and the rules every list shares
// (text and compare by column index, header clicks with the sort state,
// filter, selection restore).
#include "uSearchText.h"
#include "uSideBySide.h"
#include "uSortList.h"
#include "uSortPrefix.h"
#include "uVirtualList.h"

#include "uExportTable.h"

#include "Display.h"
#include "TimeStamp.h"
#include "Vantorly.Types.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorly {

inline const QString FixMeText = QStringLiteral("Fix Me");

// How a column compares two records, and optionally the prefix of its value:
// sorting computes the prefixes once per row and compares them side by side,
// reaching into the records only where two prefixes are equal and incomplete.
template <class R> struct TColumnCompare {
    using Compare = std::function<std::int32_t(const TSortObj&, const R&, const R&)>;
    using Prefix = std::function<TSortPrefix(const R&)>;
    using Text = std::function<std::string(const R&)>;

    TColumnCompare() = default;
    template <class F>
    requires std::is_invocable_r_v<std::int32_t, F, const TSortObj&, const R&, const R&> TColumnCompare(F f)
        : compare(std::move(f)) {}
    TColumnCompare(Compare c, Prefix p, Text t = {})
        : compare(std::move(c)), prefix(std::move(p)), text(std::move(t)) {}

    explicit operator bool() const { return bool(compare); }
    std::int32_t operator()(const TSortObj& s, const R& a, const R& b) const { return compare(s, a, b); }

    Compare compare;
    Prefix prefix; // empty: every comparison reads the records
    // For a column compared with CompareStrings: the text compared. Where a
    // prefix does not hold the whole text, sorting takes the row's text once
    // instead of reading (or formatting) it again at every tie.
    Text text;
};

// What a column's cells are worth in an export: money, quantities, dates and
// IDs go out as numbers and dates a spreadsheet can add up and sort; a text
// column (no accessor) goes out as the text the list shows.
template <class R> struct TColumnValue {
    reports::TCellKind kind = reports::TCellKind::Text;
    std::function<reports::TCellValue(const R&)> get;
};

template <class R> struct TColumnDef {
    QString header;
    int width = 0; // 0: the control's default width
    bool visible = true;
    std::function<std::string(const R&)> text;
    // Empty for a column that is never compared (its rows tie).
    TColumnCompare<R> compare;
    TColumnValue<R> value{};
};

// ---- column table helpers ---------------------------------------------------

template <class R, class F> TColumnCompare<R> CompareStringsOn(F get) {
    return {[get](const TSortObj& s, const R& a, const R& b) {
                return s.CompareStrings(std::invoke(get, a), std::invoke(get, b));
            },
            [get](const R& r) { return StringSortPrefix(std::invoke(get, r)); },
            [get](const R& r) { return std::string(std::invoke(get, r)); }};
}
template <class R, class F> TColumnCompare<R> CompareNumbersOn(F get) {
    return {[get](const TSortObj& s, const R& a, const R& b) {
                return s.CompareNumbers(std::int64_t(std::invoke(get, a)), std::int64_t(std::invoke(get, b)));
            },
            [get](const R& r) { return NumberSortPrefix(std::int64_t(std::invoke(get, r))); }};
}
template <class R, class F> TColumnCompare<R> CompareDatesOn(F get) {
    return {[get](const TSortObj& s, const R& a, const R& b) {
                return s.CompareDates(double(std::invoke(get, a)), double(std::invoke(get, b)));
            },
            [get](const R& r) { return DateSortPrefix(double(std::invoke(get, r))); }};
}
template <class R, class F> TColumnCompare<R> CompareFlagsOn(F get) {
    return {[get](const TSortObj& s, const R& a, const R& b) {
                return s.CompareFlags(std::uint8_t(std::invoke(get, a)), std::uint8_t(std::invoke(get, b)));
            },
            [get](const R& r) {
                return TSortPrefix{std::uint8_t(std::invoke(get, r)), 0, true};
            }};
}
// ---- typed values of the columns, for exports --------------------------------

template <class R, class F> TColumnValue<R> MoneyValue(F get) {
    return {reports::TCellKind::Money,
            [get](const R& r) { return reports::TCellValue::Money(Currency(std::invoke(get, r))); }};
}
// Quantities and stock levels, as stored.
template <class R, class F> TColumnValue<R> QuantityValue(F get) {
    return {reports::TCellKind::Quantity,
            [get](const R& r) { return reports::TCellValue::Number(double(std::invoke(get, r))); }};
}
// A whole number that is counted (a file size).
template <class R, class F> TColumnValue<R> CountValue(F get) {
    return {reports::TCellKind::Quantity,
            [get](const R& r) { return reports::TCellValue::Integer(std::int64_t(std::invoke(get, r))); }};
}
template <class R, class F> TColumnValue<R> IdValue(F get) {
    return {reports::TCellKind::Id,
            [get](const R& r) { return reports::TCellValue::Integer(std::int64_t(std::invoke(get, r))); }};
}
// A local date-time (TDateTime), shown by StampText.
template <class R, class F> TColumnValue<R> DateValue(F get) {
    return {reports::TCellKind::Date,
            [get](const R& r) { return reports::TCellValue::Date(TDateTime(std::invoke(get, r))); }};
}
// A packed stamp (TTimeLog) shown as it is, by StampText.
template <class R, class F> TColumnValue<R> StampValue(F get) {
    return {reports::TCellKind::Date, [get](const R& r) {
                return reports::TCellValue::Date(TimeLogToDateTime(TTimeLog(std::invoke(get, r))));
            }};
}
// A server stamp (UTC TTimeLog), shown in local time by ServerStampText: the
// same local time goes out.
template <class R, class F> TColumnValue<R> ServerStampValue(F get) {
    return {reports::TCellKind::Date, [get](const R& r) {
                return reports::TCellValue::Date(ServerStampToLocal(TTimeLog(std::invoke(get, r))));
            }};
}

template <class R> auto TextOf(std::string R::*member) {
    return [member](const R& r) { return r.*member; };
}
template <class R> auto DecimalOf(std::int64_t R::*member) {
    return [member](const R& r) { return std::to_string(r.*member); };
}

template <class R>
concept HasSearchText = requires(const R& r) {
    { r.SearchText() } -> std::convertible_to<std::string>;
};

template <class R>
concept HasNotes = requires(const R& r) {
    { r.Notes } -> std::convertible_to<std::string_view>;
};

// What the all-fields search finds in a record besides its columns and its
// notes (a job's technician and item lines): fields added to the record.
template <class R> using TSearchExtras = std::function<void(const R&, TFoldedRows&)>;

// ---- the typed list -----------------------------------------------------------

template <class R> class TRecordList {
public:
    TRecordList(TVirtualList* tree, std::vector<TColumnDef<R>> columns)
        : tree_(tree), columns_(std::move(columns)) {
        std::vector<TListColumn> designed;
        for (const auto& c : columns_)
            designed.push_back(TListColumn{c.header, c.width > 0 ? c.width : TVirtualList::DefaultColumnWidth,
                                           0, c.visible, -1});
        tree_->SetColumns(std::move(designed));
        tree_->onGetText = [this](void* record, int column) {
            return GetText(*static_cast<const R*>(record), column);
        };
    }
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;

    TVirtualList* Tree() const { return tree_; }
    TSortList& SortList() { return sort_; }
    const std::vector<TColumnDef<R>>& Columns() const { return columns_; }

    // Text of a cell; "Fix Me" for a column this table does not know (a
    // stored layout may carry more columns than the table).
    QString GetText(const R& record, int column) const {
        if (column < 0 || column >= int(columns_.size()) || !columns_[std::size_t(column)].text)
            return FixMeText;
        return QString::fromStdString(columns_[std::size_t(column)].text(record));
    }

    // A record's cell in an export: the text the list shows for it (its
    // line breaks kept) and its typed value; "Fix Me" for a column this
    // table does not know.
    void AddExportCell(reports::TExportTable& table, const R& record, int column) const {
        if (column < 0 || column >= int(columns_.size()) || !columns_[std::size_t(column)].text) {
            table.AddCell(FixMeText.toStdString());
            return;
        }
        const TColumnDef<R>& c = columns_[std::size_t(column)];
        table.AddCell(c.text(record), c.value.get ? c.value.get(record) : reports::TCellValue());
    }
    reports::TCellKind ExportKind(int column) const {
        return column >= 0 && column < int(columns_.size()) ? columns_[std::size_t(column)].value.kind
                                                            : reports::TCellKind::Text;
    }

    // Empties the list and appends one row per record, in array order, in one
    // update bracket. The records must outlive the rows (Clear first).
    void Fill(std::vector<R>& records) {
        dropFolded();
        records_ = records.data();
        recordCount_ = records.size();
        tree_->BeginUpdate();
        tree_->Clear();
        tree_->ReserveNodes(int(records.size()));
        if constexpr (HasSearchText<R>) {
            std::vector<std::string> texts = SearchTexts(records);
            for (std::size_t i = 0; i < records.size(); ++i)
                tree_->AddNode(&records[i], std::move(texts[i]));
        } else {
            for (R& r : records)
                tree_->AddNode(&r);
        }
        tree_->EndUpdate();
    }

    // The search texts of the records, in their order. A large list's are
    // built by a few threads side by side, each over a run of the records
    // (a record's text depends on that record alone).
    static std::vector<std::string> SearchTexts(const std::vector<R>& records) requires HasSearchText<R> {
        std::vector<std::string> texts(records.size());
        auto build = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                texts[i] = records[i].SearchText();
        };
        constexpr std::size_t RowsPerThread = 20000;
        const std::size_t threads =
            std::min<std::size_t>({ParallelTextThreads, std::max(1u, std::thread::hardware_concurrency()),
                                   records.size() / RowsPerThread});
        if (threads <= 1) {
            build(0, records.size());
            return texts;
        }
        const std::size_t step = (records.size() + threads - 1) / threads;
        std::vector<std::size_t> cuts;
        for (std::size_t t = 0; t < threads; ++t)
            cuts.push_back(std::min(records.size(), t * step));
        cuts.push_back(records.size());
        RunSideBySide(cuts, [&](std::size_t, std::size_t from, std::size_t to) { build(from, to); });
        return texts;
    }
    static constexpr std::size_t ParallelTextThreads = 4;

    void Clear() {
        tree_->Clear();
        dropFolded();
        records_ = nullptr;
        recordCount_ = 0;
    }

    // The view's own fields for the all-fields search: `make` is called once
    // each time the folded texts are made (once per fill), so that it can
    // index what it needs (a job's item lines) for the records that follow.
    void SetSearchExtras(std::function<TSearchExtras<R>()> make) {
        makeExtras_ = std::move(make);
        dropFolded();
    }
    // The folded texts of the all-fields search (empty while it is off).
    const TFoldedRows& FoldedRows() const { return folded_; }

    R* Record(int node) const { return static_cast<R*>(tree_->Record(node)); }
    R* SelectedRecord() const { return static_cast<R*>(tree_->SelectedRecord()); }
    TID SelectedID() const {
        const R* r = SelectedRecord();
        return r ? r->ID : 0;
    }
    int FindNode(TID id) const {
        for (int i = 0; i < tree_->NodeCount(); ++i)
            if (const R* r = Record(i); r && r->ID == id) return i;
        return -1;
    }

    // The header click rules shared by every sortable list.
    void HeaderClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                     const std::function<void(int)>& openColumnChooser) {
        if (column < 0) return;
        if (button == Qt::RightButton) {
            if (openColumnChooser) openColumnChooser(column);
            return;
        }
        if (button != Qt::LeftButton) return;
        if (modifiers & Qt::ControlModifier)
            sort_.ToggleColumn(column);
        else
            sort_.SortByColumn(column);
        Sort();
    }

    // Sorts with the current state and shows a picture on every key column.
    void Sort() {
        // Rows are sorted as indexes over per-key prefix arrays, built once:
        // 100 000 records spread over tens of MiB are read once per key
        // instead of at every comparison.
        const int n = tree_->NodeCount();
        if (n >= 2) {
            std::vector<const R*> records(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                records[std::size_t(i)] = Record(i);
            struct Key {
                const TSortObj* sort;
                const TColumnCompare<R>* compare;
                // Direction applied; empty when the column has no prefix.
                std::vector<std::uint64_t> hi, lo;
                std::vector<char> complete;
                // The whole texts of the rows whose prefix is incomplete, side
                // by side in one buffer (row i: textAt[i] to textAt[i + 1]);
                // empty when the column has no text or every prefix is complete.
                std::string textChars;
                std::vector<std::size_t> textAt;
                std::string_view textOf(std::size_t i) const {
                    return std::string_view(textChars).substr(textAt[i], textAt[i + 1] - textAt[i]);
                }
            };
            std::vector<Key> keys;
            for (const auto& key : sort_) {
                const int column = key->Column();
                if (column < 0 || column >= int(columns_.size()) || key->State() == 0) continue;
                const auto& compare = columns_[std::size_t(column)].compare;
                if (!compare) continue;
                Key k{key.get(), &compare, {}, {}, {}, {}, {}};
                if (compare.prefix) {
                    const std::size_t count = static_cast<std::size_t>(n);
                    k.hi.resize(count);
                    k.lo.resize(count);
                    k.complete.resize(count);
                    const std::uint64_t flip = key->State() == 2 ? ~std::uint64_t(0) : 0;
                    for (std::size_t i = 0; i < count; ++i) {
                        const TSortPrefix p = records[i] ? compare.prefix(*records[i]) : TSortPrefix{};
                        k.hi[i] = p.hi ^ flip;
                        k.lo[i] = p.lo ^ flip;
                        k.complete[i] = p.complete;
                    }
                    if (compare.text &&
                        std::find(k.complete.begin(), k.complete.end(), char(0)) != k.complete.end()) {
                        k.textAt.reserve(count + 1);
                        k.textAt.push_back(0);
                        for (std::size_t i = 0; i < count; ++i) {
                            if (!k.complete[i] && records[i]) k.textChars += compare.text(*records[i]);
                            k.textAt.push_back(k.textChars.size());
                        }
                    }
                }
                keys.push_back(std::move(k));
            }
            std::vector<int> order(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                order[std::size_t(i)] = i;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const std::size_t ia = std::size_t(a), ib = std::size_t(b);
                const R* ra = records[ia];
                const R* rb = records[ib];
                if (!ra || !rb) return false;
                for (const Key& k : keys) {
                    if (!k.hi.empty()) {
                        if (k.hi[ia] != k.hi[ib]) return k.hi[ia] < k.hi[ib];
                        if (k.lo[ia] != k.lo[ib]) return k.lo[ia] < k.lo[ib];
                        if (k.complete[ia]) continue; // equal values: the next key decides
                        if (!k.textAt.empty()) {
                            if (const std::int32_t r = k.sort->CompareStrings(k.textOf(ia), k.textOf(ib));
                                r != 0)
                                return r < 0;
                            continue;
                        }
                    }
                    if (const std::int32_t r = (*k.compare)(*k.sort, *ra, *rb); r != 0) return r < 0;
                }
                return false;
            });
            tree_->ReorderNodes(order);
        }
        for (int i = 0; i < tree_->ColumnCount(); ++i)
            tree_->SetColumnImageIndex(i, -1);
        for (const auto& key : sort_)
            tree_->SetColumnImageIndex(key->Column(), key->Glyph());
    }

    // filterText is already upper-cased. Hidden rows stay selected. With
    // "Search All Fields" on, every word of it must be found in a field of
    // the row (see FoldRecords).
    void ApplyFilter(const std::string& filterText) {
        if (SearchAllFields()) {
            applyAllFields(filterText);
            return;
        }
        dropFolded(); // its memory back while the option is off
        tree_->BeginUpdate();
        for (int i = 0; i < tree_->NodeCount(); ++i) {
            if (filterText.empty()) {
                tree_->SetFiltered(i, false);
                continue;
            }
            if (!tree_->Record(i)) continue;
            tree_->SetFiltered(i, tree_->NodeAt(i).searchText.find(filterText) == std::string::npos);
        }
        tree_->EndUpdate();
    }

    // Selects the remembered row again after a reload (see the view's rules
    // for the IDs). Returns the node selected, or -1.
    int RestoreSelection(TID& rememberedID, TID& currentID) {
        if (rememberedID != 0) {
            const int node = FindNode(rememberedID);
            if (node < 0) return -1;
            tree_->ClearSelectionNodes();
            currentID = rememberedID;
            tree_->SetFocusedNode(node);
            tree_->SelectNode(node);
            return node;
        }
        for (int i = 0; i < tree_->NodeCount(); ++i) {
            if (tree_->NodeAt(i).filtered) continue;
            const R* r = Record(i);
            rememberedID = currentID = r ? r->ID : 0;
            tree_->ClearSelectionNodes();
            tree_->SetFocusedNode(i);
            tree_->SelectNode(i);
            return i;
        }
        return -1;
    }

    // Makes the folded texts of the filled records, unless they are made:
    // per record the text of every column of the table (shown or hidden), its
    // notes when no column shows them, and the view's extras.
    void FoldRecords() {
        if (foldedMade_) return;
        folded_.Clear();
        const std::size_t n = tree_->NodeCount() > 0 ? recordCount_ : 0;
        const TSearchExtras<R> extras = makeExtras_ && n > 0 ? makeExtras_() : TSearchExtras<R>();
        // Room for all once the first records tell the size of one: the
        // text grows once, not by doubling to up to twice its size.
        constexpr std::size_t sample = 1024;
        folded_.Reserve(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == sample) folded_.Reserve(n, folded_.Bytes() / sample * n / 16 * 17);
            const R& r = records_[i];
            folded_.BeginRecord();
            [[maybe_unused]] bool notesShown = false;
            for (const TColumnDef<R>& c : columns_) {
                if (!c.text) continue;
                const std::string text = c.text(r);
                if constexpr (HasNotes<R>)
                    if (!notesShown && text == r.Notes) notesShown = true;
                folded_.AddField(text);
            }
            if constexpr (HasNotes<R>)
                if (!notesShown) folded_.AddField(r.Notes);
            if (extras) extras(r, folded_);
        }
        folded_.Finish();
        foldedMade_ = true;
    }

private:
    void dropFolded() {
        folded_.Clear();
        foldedMade_ = false;
    }

    void applyAllFields(const std::string& filterText) {
        const std::vector<std::string> words = SearchWords(filterText);
        FoldRecords();
        std::vector<char> matched;
        if (!words.empty()) folded_.Match(words, matched);
        tree_->BeginUpdate();
        for (int i = 0; i < tree_->NodeCount(); ++i) {
            if (words.empty()) {
                tree_->SetFiltered(i, false);
                continue;
            }
            const R* r = Record(i);
            const std::less<const R*> before;
            if (!r || before(r, records_) || !before(r, records_ + matched.size())) continue;
            tree_->SetFiltered(i, !matched[std::size_t(r - records_)]);
        }
        tree_->EndUpdate();
    }

    TVirtualList* tree_;
    std::vector<TColumnDef<R>> columns_;
    TSortList sort_;
    // The records of the last fill, whose index is their folded text's.
    const R* records_ = nullptr;
    std::size_t recordCount_ = 0;
    std::function<TSearchExtras<R>()> makeExtras_;
    TFoldedRows folded_;
    bool foldedMade_ = false;
};

} // namespace vantorly
