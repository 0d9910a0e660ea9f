#pragma once
// Every list out of the program, with what it shows: "Export..." writes it
// to a CSV file or an Excel workbook chosen in a save dialog; "Copy"
// (Ctrl+C) puts its selected rows on the clipboard as tab-separated text with
// a header line. A large list is written on a worker thread behind a
// progress dialog with Cancel; what is written is a snapshot taken first, so
// the list may change meanwhile.
#include <QString>

class QMenu;
class QWidget;

namespace vantorly {

namespace reports {
class TExportTable;
}
class TListPaneBase;

// The list's name for its file and its workbook sheet: the captions of the
// tab pages that hold it, outermost first ("Jobs - Items"), or else the
// caption of its window ("Bins").
QString ListCaption(const TListPaneBase& list);

// Adds "Copy" and "Export..." at the end of a list's popup menu.
void AddListExportEntries(QMenu* menu, const TListPaneBase& list);

// The selected rows that are shown, as tab-separated text with a header
// line; nothing when none is.
void CopyListRows(const TListPaneBase& list);

// Asks for the file (CSV or Excel workbook; the last folder used comes from
// the settings and is remembered after a written export; "Selected rows
// only" while several but not all shown rows are selected) and writes it; a file that cannot be written is
// said with its path and the reason.
void ExportList(const TListPaneBase& list, QWidget* parent);

// The same for rows that are not a list's (a report's): the save dialog
// under `caption`, the table written as chosen.
void ExportRows(const reports::TExportTable& table, const QString& caption, QWidget* parent);

// The list that has the focus inside `scope`, or else the first list shown
// in it; null when there is none.
TListPaneBase* CurrentList(QWidget* scope);

// Lists of this many rows or more are written on a worker thread behind the
// progress dialog; smaller ones at once.
inline int ExportInBackgroundFromRows = 20000;

} // namespace vantorly
