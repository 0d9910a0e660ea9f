#pragma once
// Barcode scanners at the counter type what they read and press Enter. Enter
// in a view's filter box looks for the rows whose key (a job's ID, a stock
// item's model or serial number, a client's account number) equals the text
// exactly, ASCII case ignored: one such row is selected with the filter
// emptied, so that every row shows again, and opened where the view says
// so; several are shown alone; with none the filter stays as typed.
#include "uApplication.h"
#include "uFilterStrip.h"
#include "uRecordList.h"
#include "uVirtualList.h"

#include "Display.h"

#include <QLineEdit>
#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantorly {

template <class R> struct TScanInput {
    // The record's keys a scan may carry (an empty key never matches).
    std::function<std::vector<std::string>(const R&)> keys;
    // What a single match does beyond being selected (the job's dialog);
    // may be empty.
    std::function<void(R&)> open = {};
};

// The nodes of `list` whose record has a key equal to the upper-cased text.
template <class R>
std::vector<int> ScanMatches(const TRecordList<R>& list, const TScanInput<R>& scan,
                             const std::string& upperText) {
    std::vector<int> nodes;
    if (upperText.empty()) return nodes;
    const TVirtualList* tree = list.Tree();
    for (int node = 0; node < tree->NodeCount(); ++node) {
        const R* r = list.Record(node);
        if (!r) continue;
        for (const std::string& key : scan.keys(*r))
            if (!key.empty() && key.size() == upperText.size() && AsciiUpper(key) == upperText) {
                nodes.push_back(node);
                break;
            }
    }
    return nodes;
}

// Enter in the strip's box, as above. `context` ends the connection.
template <class R>
void ConnectScanInput(TFilterStrip* strip, TRecordList<R>& list, TScanInput<R> scan, QObject* context) {
    QObject::connect(
        strip->edt_Filter, &QLineEdit::returnPressed, context, [strip, &list, scan = std::move(scan)] {
            Guarded([&] {
                const std::vector<int> nodes = ScanMatches(list, scan, strip->FilterText());
                if (nodes.empty()) return;
                TVirtualList* tree = list.Tree();
                if (nodes.size() == 1) {
                    strip->edt_Filter->clear(); // the view's filter shows every row again
                    tree->ClearSelectionNodes();
                    tree->SetFocusedNode(nodes.front()); // scrolls it into view
                    tree->SelectNode(nodes.front());
                    if (R* r = list.Record(nodes.front()); r && scan.open) scan.open(*r);
                    return;
                }
                tree->BeginUpdate();
                for (int node = 0, next = 0; node < tree->NodeCount(); ++node) {
                    const bool hit = next < int(nodes.size()) && nodes[std::size_t(next)] == node;
                    if (hit) ++next;
                    tree->SetFiltered(node, !hit);
                }
                tree->EndUpdate();
                tree->ClearSelectionNodes();
                tree->SetFocusedNode(nodes.front());
                tree->SelectNode(nodes.front());
            });
        });
}

} // namespace vantorly
