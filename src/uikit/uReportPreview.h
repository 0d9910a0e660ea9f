#pragma once
// The print preview of a printed document (a job card, a report): zoom, page
// setup and print from Qt's preview, plus "Save as PDF..." to a file the user
// picks, the document's own choices on the toolbar (the job card's customer
// copy), and a status line that says what could not be printed.
#include "uReportDocument.h"

#include <QPrintPreviewDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPrinter;

namespace vantorly {

class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // `build` makes the document; it is called again after a choice changed.
    // `pdfName` is the file name "Save as PDF..." suggests.
    TReportPreview(std::function<reports::TReportDocument()> build, const QString& title,
                   const QString& pdfName, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // A checkable entry on the toolbar; switching it runs `toggled` and
    // shows the document anew.
    QAction* AddChoice(const char* objectName, const QString& caption, bool checked,
                       std::function<void(bool)> toggled);
    // An entry on the toolbar after "Save as PDF..." that runs `run` (a
    // report's export of its rows).
    QAction* AddCommand(const char* objectName, const QString& caption, std::function<void()> run);

    // Writes the document as PDF to `path`, under a temporary name renamed
    // once complete. When it cannot, says so with the path and the reason,
    // leaves nothing under `path` and returns false.
    bool SaveAsPdf(const QString& path);

    // The document as it stands, built when first asked for.
    const reports::TReportDocument& Document();
    int PagesShown() const { return pagesShown_; }
    // The page layout and resolution the document is laid out for.
    QPrinter& Printer() { return *printer_; }

    QAction* act_SaveAsPdf = nullptr;
    QLabel* lbl_Status = nullptr;

private:
    void paint(QPrinter* printer);
    void askAndSave();
    void rebuild();
    void showStatus();

    std::unique_ptr<QPrinter> printer_;
    std::function<reports::TReportDocument()> build_;
    std::optional<reports::TReportDocument> document_;
    QString pdfName_;
    int pagesShown_ = 0;
};

} // namespace vantorly
