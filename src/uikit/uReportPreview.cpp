/*
 * Shows a report in Qt's print preview dialog and saves the same report as a PDF. The caller's
 * build function runs when the document is first needed; painting, the status line and the PDF all
 * fetch it through Document(), so they share one build until a toggled choice drops it. SaveAsPdf
 * answers its own failures with a message and false.
 */
#include "uReportPreview.h"

#include "uApplication.h"
#include "uMessages.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolBar>

#include <exception>

namespace vantorly {

namespace {
// A printer of the default kind, at the resolution fine print needs, with
// margins a desk printer can reach on A4 and Letter alike.
QPrinter* newPrinter() {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
    return printer;
}
} // namespace

TReportPreview::TReportPreview(std::function<reports::TReportDocument()> build, const QString& title,
                               const QString& pdfName, QWidget* parent)
    : QPrintPreviewDialog(newPrinter(), parent), build_(std::move(build)), pdfName_(pdfName) {
    // The base does not own the printer given to it.
    printer_.reset(printer());
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(title);
    printer_->setDocName(title);
    resize(900, 1000);

    act_SaveAsPdf = new QAction(QStringLiteral("Save as PDF..."), this);
    act_SaveAsPdf->setObjectName(QStringLiteral("act_SaveAsPdf"));
    connect(act_SaveAsPdf, &QAction::triggered, this, [this] { Guarded([this] { askAndSave(); }); });
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(act_SaveAsPdf);
    } else {
        addAction(act_SaveAsPdf);
    }

    lbl_Status = new QLabel(this);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    // Warnings are shown literally: a "<" in one must not turn the label into rich text.
    lbl_Status->setTextFormat(Qt::PlainText);
    lbl_Status->setWordWrap(true);
    if (layout()) layout()->addWidget(lbl_Status);

    // The preview asks for its pages through this signal, each time with the printer to draw on,
    // and each request renders the whole document.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { Guarded([this, p] { paint(p); }); });
}

TReportPreview::~TReportPreview() = default;

// The initial state is set before the signal is connected, so adding a choice neither calls
// `toggled` nor rebuilds. On a later click `toggled` runs first and the rebuild second, so the
// build function already sees the new setting.
QAction* TReportPreview::AddChoice(const char* objectName, const QString& caption, bool checked,
                                   std::function<void(bool)> toggled) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setCheckable(true);
    action->setChecked(checked);
    connect(action, &QAction::toggled, this, [this, toggled = std::move(toggled)](bool on) {
        Guarded([&] {
            toggled(on);
            rebuild();
        });
    });
    // Choices go in front of the PDF action in the order they are added; commands are appended
    // behind it.
    if (auto* bar = findChild<QToolBar*>()) bar->insertAction(act_SaveAsPdf, action);
    return action;
}

// Unlike a choice, a command leaves the built document alone: a change it makes to the build
// function's data does not show until something rebuilds.
QAction* TReportPreview::AddCommand(const char* objectName, const QString& caption, std::function<void()> run) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, [run = std::move(run)] { Guarded(run); });
    if (auto* bar = findChild<QToolBar*>())
        bar->addAction(action);
    else
        addAction(action);
    return action;
}

// The reference holds until the next rebuild. When the build function throws, nothing is stored
// and the next call tries again.
const reports::TReportDocument& TReportPreview::Document() {
    if (!document_) document_.emplace(build_());
    return *document_;
}

void TReportPreview::rebuild() {
    // Dropped before the update, because the repaint calls Document() and would otherwise draw the
    // old build.
    document_.reset();
    if (auto* preview = findChild<QPrintPreviewWidget*>()) preview->updatePreview();
}

void TReportPreview::paint(QPrinter* printer) {
    // Zero first, so a build or rendering that throws does not leave the page count of an earlier
    // painting.
    pagesShown_ = 0;
    pagesShown_ = Document().Render(*printer);
    showStatus();
}

void TReportPreview::showStatus() {
    const QStringList& warnings = Document().Warnings();
    // Warnings take the place of the page count, one to a line: 3 pages without warnings give "3
    // pages", with two warnings just those two lines.
    lbl_Status->setText(warnings.isEmpty() ? (pagesShown_ == 1 ? QStringLiteral("1 page")
                                                               : QStringLiteral("%1 pages").arg(pagesShown_))
                                           : warnings.join(u'\n'));
}

void TReportPreview::askAndSave() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), QDir(folder).filePath(pdfName_),
                                     QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) return;
    // "Reorder" becomes "Reorder.pdf"; a name that already has an extension stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    SaveAsPdf(path);
}

bool TReportPreview::SaveAsPdf(const QString& path) {
    auto fail = [&](const QString& why) {
        ShowMessage(
            QStringLiteral("Could not save the PDF \"%1\": %2").arg(QDir::toNativeSeparators(path), why),
            this);
        return false;
    };
    // QSaveFile writes beside the target and replaces it at commit, so a failed save leaves an
    // existing PDF as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    try {
        // Declared inside the block so that the writer is gone before the file is committed.
        QPdfWriter writer(&file);
        // Resolution and page layout come from the preview's printer, so a paper size or
        // orientation set in the dialog applies to the PDF too.
        writer.setResolution(printer_->resolution());
        writer.setPageLayout(printer_->pageLayout());
        writer.setTitle(windowTitle());
        writer.setCreator(QStringLiteral("Vantorly"));
        Document().Render(writer);
    } catch (const std::exception& e) {
        file.cancelWriting();
        return fail(QString::fromUtf8(e.what()));
    }
    // Write errors met along the way, such as a full disk, also surface here.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

} // namespace vantorly
