/*
 * Exports a list's rows to a CSV or Excel file, copies the selected ones to the clipboard, and
 * finds which list in a window such a command means. ExportList and ExportRows both go through
 * exportThroughDialog, which asks for the file, takes the rows as a table and writes it, on a
 * worker thread when the table is large. The worker sees that finished table and not the list, so
 * the widgets are read on the calling thread alone. The folder of an export that ended without an
 * error text is stored in the settings and offered next time.
 */
#include "uListExport.h"

#include "uApplication.h"
#include "uConfig.h"
#include "uListPane.h"
#include "uMessages.h"
#include "uVirtualList.h"

#include "uExportWriters.h"

#include "Display.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace vantorly {

namespace {

// Both texts are also compared with the filter the dialog reports as chosen, so the dialog must be
// given exactly these strings.
const QString CsvFilter = QStringLiteral("CSV (*.csv)");
const QString XlsxFilter = QStringLiteral("Excel workbook (*.xlsx)");

// Locales whose decimal separator is a comma read CSV with semicolons
// between the fields and paste numbers with a decimal comma.
bool decimalComma() { return RegionalFormat::current().decimalSeparator == ","; }

// Makes a caption usable as a file name: "Jobs: 5/6" becomes "Jobs_ 5_6", and a caption of blanks
// alone becomes "List".
QString fileNameOf(QString caption) {
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        caption.replace(c, QLatin1Char('_'));
    caption = caption.trimmed();
    return caption.isEmpty() ? QStringLiteral("List") : caption;
}

// The remembered folder may have been removed or be on a drive that is gone, so it counts only
// while it is a folder; otherwise the documents folder is offered.
QString startFolder() {
    if (const TConfig* config = Config(); config && !config->ExportFolder.empty()) {
        const QString folder = QString::fromStdString(config->ExportFolder);
        if (QFileInfo(folder).isDir()) return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void rememberFolder(const QString& path) {
    TConfig* config = Config();
    if (!config) return;
    config->ExportFolder = QFileInfo(path).absolutePath().toStdString();
    config->Save(); // a settings file that cannot be written keeps the old folder; the export goes on
}

// Writes on a worker thread while a modal progress dialog runs the window's
// events; Cancel asks the worker to stop and waits for it. Returns the error
// text, empty when written or cancelled.
QString writeInBackground(const reports::TExportTable& table, const QString& path,
                          reports::TExportFormat format, QWidget* parent) {
    // The worker and the timer use these locals by reference, which holds because the worker is
    // joined and the dialog deleted before the function returns.
    reports::TExportProgress progress;
    std::atomic<bool> finished{false};
    QString error;
    const int rows = int(table.RowCount());
    // A QPointer, since the parent owns the dialog and may delete it while exec runs events; the
    // delete at the end then gets null and does nothing.
    QPointer<QProgressDialog> dialog = new QProgressDialog(
        QStringLiteral("Exporting %1 rows to %2").arg(rows).arg(QFileInfo(path).fileName()),
        QStringLiteral("Cancel"), 0, rows, parent);
    dialog->setObjectName(QStringLiteral("dlg_ExportProgress"));
    dialog->setWindowTitle(QStringLiteral("Export"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    // Without these two the dialog would close or reset itself once the value reaches the row
    // count, while the worker may still be finishing the file.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The worker never touches the dialog, as widgets belong to the GUI thread. It sets atomics,
    // and this timer carries them over every 50 ms.
    auto* poll = new QTimer(dialog);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, dialog, [&progress, &finished, d = dialog.data()] {
        if (finished.load()) {
            d->accept();
            return;
        }
        d->setValue(int(progress.rowsDone.load()));
    });
    std::thread worker([&] {
        // An exception leaving a thread's function ends the program, so each one is turned into
        // text here.
        try {
            reports::ExportTable(table, path, format, &progress);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        } catch (...) {
            error = QStringLiteral("Cannot write \"%1\"").arg(path);
        }
        // Comes last, after error is written: it lets the dialog close, and the flag must mean
        // that the worker has nothing left to do.
        finished.store(true);
    });
    poll->start();
    dialog->exec();
    // Closed by Cancel (or by its window going away) before the worker ended.
    if (!finished.load()) progress.cancel.store(true);
    // After the join, error can be read without a lock.
    worker.join();
    delete dialog.data();
    return error;
}

} // namespace

QString ListCaption(const TListPaneBase& list) {
    QStringList parts;
    // Climbs from the list to its window and collects the tab titles on the way. A tab page's
    // parent is the QStackedWidget inside the QTabWidget, hence the two steps up. Outer titles are
    // put in front: a list on tab "&Jobs" within tab "Customers" gives "Customers - Jobs".
    for (const QWidget* w = list.Tree(); w && !w->isWindow(); w = w->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
        const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (!tabs) continue;
        const int index = tabs->indexOf(const_cast<QWidget*>(w));
        if (index >= 0) parts.prepend(tabs->tabText(index).remove(QLatin1Char('&')));
    }
    if (parts.isEmpty()) {
        const QString title = list.Tree()->window()->windowTitle();
        parts.append(title.isEmpty() ? list.Tree()->objectName() : title);
    }
    return parts.join(QStringLiteral(" - "));
}

// The actions keep a reference to the list, so it must outlive the menu.
void AddListExportEntries(QMenu* menu, const TListPaneBase& list) {
    menu->addSeparator();
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("act_ListCopy"));
    copy->setShortcut(QKeySequence::Copy); // shown in the menu; the list's own shortcut runs it
    QObject::connect(copy, &QAction::triggered, menu, [&list] { Guarded([&list] { CopyListRows(list); }); });
    QAction* exportList = menu->addAction(QStringLiteral("Export..."));
    exportList->setObjectName(QStringLiteral("act_ListExport"));
    QObject::connect(exportList, &QAction::triggered, menu,
                     [&list, menu] { Guarded([&list, menu] { ExportList(list, menu->parentWidget()); }); });
    // Copy needs a selected row shown; export works on any list.
    QObject::connect(menu, &QMenu::aboutToShow, copy,
                     [&list, copy] { copy->setEnabled(list.ShownSelectedCount() > 0); });
}

void CopyListRows(const TListPaneBase& list) {
    // Returning here leaves the clipboard's present content alone.
    if (list.ShownSelectedCount() == 0) return;
    const reports::TExportTable table = list.Snapshot(std::string(), true);
    // The numbers follow the regional decimal sign, so that a spreadsheet with the same settings
    // reads them as numbers.
    const std::string text =
        reports::CsvText(table, reports::TCsvFormat::Clipboard(decimalComma() ? ',' : '.'));
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

namespace {

// The save dialog and the write of a list or of a report's rows: `rows`
// makes the table under its name, of the selected rows only or of all.
void exportThroughDialog(const QString& caption, int shown, int selected,
                         const std::function<reports::TExportTable(const std::string& name, bool selectedOnly)>& rows,
                         QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Export %1").arg(caption), startFolder(),
                       CsvFilter + QStringLiteral(";;") + XlsxFilter);
    dialog.setObjectName(QStringLiteral("dlg_Export"));
    // Qt's own dialog, which can hold the choice of rows below its fields.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(fileNameOf(caption) + QStringLiteral(".csv"));
    // Changing the format also changes the name: "Jobs.csv" becomes "Jobs.xlsx". completeBaseName
    // drops just the last suffix, so "Jobs.2024.csv" becomes "Jobs.2024.xlsx". The name box is
    // looked up by the object name Qt's own dialog gives it; if it is not found, the default
    // suffix alone changes.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString suffix = filter == XlsxFilter ? QStringLiteral("xlsx") : QStringLiteral("csv");
        dialog.setDefaultSuffix(suffix);
        // The typed name follows the format chosen.
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QFileInfo typed(name->text());
            if (!name->text().isEmpty()) name->setText(typed.completeBaseName() + QLatin1Char('.') + suffix);
        }
    });
    // Stays null when the choice is not offered, and then all rows are exported. With 3 of 10 rows
    // selected it is offered, with 1 or 10 of 10 it is not.
    QCheckBox* selectedOnly = nullptr;
    // One row is always selected in a list that has rows: the choice is
    // offered when several are, and not all.
    if (selected > 1 && selected < shown) {
        selectedOnly =
            new QCheckBox(QStringLiteral("Selected rows only (%1 of %2)").arg(selected).arg(shown));
        selectedOnly->setObjectName(QStringLiteral("chk_SelectedOnly"));
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(selectedOnly, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    // The name's suffix outranks the chosen filter: "Jobs.XLSX" is written as a workbook even
    // under the CSV filter. The filter decides for other suffixes, so "Jobs.txt" becomes a
    // workbook under the Excel filter and CSV otherwise.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool xlsx = suffix == QLatin1String("xlsx") ||
                      (suffix != QLatin1String("csv") && dialog.selectedNameFilter() == XlsxFilter);
    const reports::TExportFormat format = xlsx             ? reports::TExportFormat::Xlsx
                                          : decimalComma() ? reports::TExportFormat::CsvSemicolon
                                                           : reports::TExportFormat::Csv;
    // An optional lets the table be made inside the wait cursor's block and still be used after
    // it.
    std::optional<reports::TExportTable> table;
    {
        TWaitCursor wait;
        table.emplace(rows(caption.toStdString(), selectedOnly && selectedOnly->isChecked()));
    }
    QString error;
    // Small tables are written right here under a wait cursor, without a progress dialog. Just
    // TExportError becomes a message; other exceptions pass on to the caller.
    if (int(table->RowCount()) < ExportInBackgroundFromRows) {
        TWaitCursor wait;
        try {
            reports::ExportTable(*table, path, format);
        } catch (const reports::TExportError& e) {
            error = QString::fromStdString(e.what());
        }
    } else {
        error = writeInBackground(*table, path, format, parent);
    }
    // A failed write returns before the folder is remembered, so the next export does not start in
    // a place that just refused the file.
    if (!error.isEmpty()) {
        ShowMessage(error, parent);
        return;
    }
    rememberFolder(path);
}

} // namespace

void ExportList(const TListPaneBase& list, QWidget* parent) {
    exportThroughDialog(
        ListCaption(list), list.Tree()->VisibleCount(), list.ShownSelectedCount(),
        [&list](const std::string& name, bool selectedOnly) { return list.Snapshot(name, selectedOnly); },
        parent);
}

void ExportRows(const reports::TExportTable& table, const QString& caption, QWidget* parent) {
    // A selected count of 0 keeps the "Selected rows only" box away, so the callback can ignore
    // its arguments and hand back the whole table.
    exportThroughDialog(
        caption, int(table.RowCount()), 0, [&table](const std::string&, bool) { return table; }, parent);
}

TListPaneBase* CurrentList(QWidget* scope) {
    if (!scope) return nullptr;
    auto paneOf = [](const QWidget* w) -> TListPaneBase* {
        const auto* tree = qobject_cast<const TVirtualList*>(w);
        // The property holds a bare void*, so it must have been stored from a TListPaneBase*; a
        // pointer to a derived type could come back with the wrong address.
        return tree ? static_cast<TListPaneBase*>(tree->property(TListPaneBase::PaneProperty).value<void*>())
                    : nullptr;
    };
    // The list with the focus wins, also when the focus is on a child widget inside it. A focus
    // outside scope finds nothing here.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == scope) break;
        if (TListPaneBase* pane = paneOf(w); pane && scope->isAncestorOf(w)) return pane;
    }
    // Otherwise the first list that would show within scope is taken; isVisibleTo passes over
    // lists on tab pages that are not in front.
    for (const TVirtualList* tree : scope->findChildren<TVirtualList*>())
        if (TListPaneBase* pane = paneOf(tree); pane && tree->isVisibleTo(scope)) return pane;
    return nullptr;
}

} // namespace vantorly
