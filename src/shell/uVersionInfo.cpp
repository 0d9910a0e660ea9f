/*
 * Gathers what the build knows about the program (version numbers and texts, compiler, compile
 * time, target CPU) and the change history stored as a resource, and shows both on two tabs of a
 * modal dialog. The constructor only lays out empty tables; the first show event runs FormShow,
 * which fills the key and value table from the free functions and the revision grid from
 * LoadChangeHistory. Filling runs inside Guarded, so an error is reported and the dialog stays
 * open with the rows added so far.
 */
#include "uVersionInfo.h"

#include "uApplication.h"
#include "uBuildInfo.h"
#include "uResources.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantorly {

namespace {

// __DATE__ is "Nov  6 2025"; the dialog shows 2025-11-06.
QString isoCompileDate() {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString d = QStringLiteral(__DATE__);
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (d.startsWith(QLatin1String(months[i]))) month = i + 1;
    // The fields of __DATE__ sit at fixed positions: the day at 4, padded with a space when it has
    // one digit (" 6" gives 6), and the year at 7. The arg widths below pad with zeros again.
    const int day = d.mid(4, 2).trimmed().toInt();
    const int year = d.mid(7, 4).toInt();
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

} // namespace

// The initialisers follow the member order of TVersionTexts. All members are strings, so the
// compiler would accept two swapped entries; change the order in both places together.
TVersionTexts VersionTexts() {
    return {QStringLiteral(VANTORLY_COMPANY_NAME),      QStringLiteral(VANTORLY_FILE_DESCRIPTION),
            QStringLiteral(VANTORLY_INTERNAL_NAME),     QStringLiteral(VANTORLY_LEGAL_COPYRIGHT),
            QStringLiteral(VANTORLY_ORIGINAL_FILENAME), QStringLiteral(VANTORLY_PRODUCT_NAME),
            QStringLiteral(VANTORLY_PRODUCT_VERSION),   QStringLiteral(VANTORLY_COMMENTS)};
}

QString BuildToolText() { return QStringLiteral(VANTORLY_BUILD_TOOL); }
QString CompilerText() { return QStringLiteral(VANTORLY_COMPILER); }
// Date and time are those of compiling this source file, so a build that reuses its object file
// keeps the earlier stamp.
QString CompileDateText() { return isoCompileDate() + QStringLiteral(" at ") + QStringLiteral(__TIME__); }

QString TargetCpuText() {
#if defined(__x86_64__) || defined(_M_X64)
    return QStringLiteral("64 bit (x86_64)");
#elif defined(__i386__) || defined(_M_IX86)
    return QStringLiteral("32 bit (i386)");
#elif defined(__aarch64__)
    return QStringLiteral("64 bit (aarch64)");
#else
    // Any other processor is described by its pointer size alone: 8 bytes give "64 bit".
    return QStringLiteral("%1 bit").arg(int(sizeof(void*) * 8));
#endif
}

// Splits the bytes into records and each record into fields, keeping the stored order. Records
// that can't be used are dropped before the numbering, so they leave no gap in Rev. Empty input
// gives an empty list.
QList<TRevision> ParseChangeHistory(const QByteArray& stored) {
    QList<TRevision> out;
    const QList<QByteArray> records = stored.split('\x1e');
    for (const QByteArray& raw : records) {
        QByteArray record = raw;
        // git ends each record line with a newline before the next one starts.
        while (record.startsWith('\n'))
            record.remove(0, 1);
        // The text after the last 0x1E is empty or just a line end, not a revision.
        if (record.trimmed().isEmpty()) continue;
        const QList<QByteArray> f = record.split('\x1f');
        // Hash, author, date and notes are required; fields after the fourth are ignored, so a
        // 0x1F inside the notes would end them there.
        if (f.size() < 4) continue;
        TRevision r;
        // The limits of 20, 50 and 255 count UTF-16 units after decoding, so the cut can't split a
        // UTF-8 sequence. A date that doesn't parse leaves DateTime invalid, but the revision is
        // kept.
        r.Hash = QString::fromUtf8(f[0]).left(20);
        r.Author = QString::fromUtf8(f[1]).left(50);
        r.DateTime = QDateTime::fromString(QString::fromUtf8(f[2]).trimmed(), Qt::ISODate);
        // One line per revision in the grid: subject and body run together.
        r.Notes = QString::fromUtf8(f[3]).simplified().left(255);
        out.append(r);
    }
    // Newest first: the oldest revision is number 1.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].Rev = QString::number(out.size() - i);
    return out;
}

// The exception reaches Guarded in showEvent when the dialog is filling; other callers must handle
// it themselves.
QList<TRevision> LoadChangeHistory() {
    QFile file(QStringLiteral(":/GITHIS"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The program carries no change history (resource GITHIS)");
    return ParseChangeHistory(file.readAll());
}

TfrmVersionInfo::TfrmVersionInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmVersionInfo"));
    setWindowTitle(QStringLiteral("frmVersionInfo"));
    resize(882, 585);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The fixed height leaves room for the button row below; the stretch at the end of the layout
    // takes what remains.
    PageControl1->setFixedHeight(504);

    ts_VersionInfo = new QWidget;
    ts_VersionInfo->setObjectName(QStringLiteral("ts_VersionInfo"));
    vle = new QTableWidget(0, 2, ts_VersionInfo);
    vle->setObjectName(QStringLiteral("vle"));
    vle->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    vle->verticalHeader()->hide();
    vle->verticalHeader()->setDefaultSectionSize(vle->fontMetrics().height() + 6);
    vle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vle->setSelectionBehavior(QAbstractItemView::SelectRows);
    vle->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    vle->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    vle->setColumnWidth(0, 150);
    auto* vl = new QVBoxLayout(ts_VersionInfo);
    vl->setContentsMargins(8, 8, 8, 8);
    vl->addWidget(vle);
    PageControl1->addTab(ts_VersionInfo, QStringLiteral("Version Info"));

    ts_RevisionHistory = new QWidget;
    ts_RevisionHistory->setObjectName(QStringLiteral("ts_RevisionHistory"));
    // The column order here must match the order of the items that FormShow appends and the widths
    // set below.
    history_ = new QStandardItemModel(0, 5, this);
    history_->setHorizontalHeaderLabels({QStringLiteral("Hash"), QStringLiteral("Rev"),
                                         QStringLiteral("Author"), QStringLiteral("DateTime"),
                                         QStringLiteral("Notes")});
    DBGrid1 = new QTableView(ts_RevisionHistory);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(history_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnWidth(0, 150);
    DBGrid1->setColumnWidth(1, 50);
    DBGrid1->setColumnWidth(2, 250);
    DBGrid1->setColumnWidth(3, 150);
    auto* hl = new QVBoxLayout(ts_RevisionHistory);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(DBGrid1);
    PageControl1->addTab(ts_RevisionHistory, QStringLiteral("Revision History"));

    btn_Ok = new QPushButton(QStringLiteral("Ok"), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setFlat(true);
    btn_Ok->setIcon(Resources().il_MultiSize.icon(ImageIndex::Ok));
    btn_Ok->setIconSize(QSize(24, 24));
    btn_Ok->setDefault(true);
    // Guarded keeps an exception from unwinding through Qt's signal code.
    connect(btn_Ok, &QPushButton::clicked, this, [this] { Guarded([this] { btn_OkClick(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->addStretch();
}

// The dialog lives on the stack and is gone when exec returns. With no active window the parent is
// null and the dialog stands alone.
int TfrmVersionInfo::Execute() {
    TfrmVersionInfo dialog(QApplication::activeWindow());
    return dialog.exec();
}

TVersRec TfrmVersionInfo::GetVersion() {
    return {VANTORLY_VERSION_MAJOR, VANTORLY_VERSION_MINOR, VANTORLY_VERSION_REVISION,
            VANTORLY_VERSION_BUILD};
}

QString TfrmVersionInfo::VersionString(const TVersRec& v, bool withBuild) {
    if (withBuild)
        return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Revision).arg(v.Build);
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

// The flag is set before filling, so a failed fill is not tried again and later show events leave
// the tables as they are.
void TfrmVersionInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    Guarded([this] { FormShow(); });
}

// Only the first '=' separates, so "Comment=a=b" gives the key "Comment" and the value "a=b".
void TfrmVersionInfo::addPair(const QString& pair) {
    // A key and value list stores "Key=Value"; the key ends at the first '='.
    const qsizetype eq = pair.indexOf(u'=');
    const int row = vle->rowCount();
    vle->insertRow(row);
    vle->setItem(row, 0, new QTableWidgetItem(pair.left(eq)));
    vle->setItem(row, 1, new QTableWidgetItem(pair.mid(eq + 1)));
}

// Empties and refills both tables, so calling it again does not double the rows.
void TfrmVersionInfo::FormShow() {
    const TVersionTexts t = VersionTexts();
    const TVersRec v = GetVersion();
    // Both texts go into one arg call, which substitutes them in a single pass; a "%1" inside a
    // value therefore stays as it is.
    auto pair = [this](const char* key, const QString& value) {
        addPair(QStringLiteral("%1=%2").arg(QLatin1String(key), value));
    };
    vle->setRowCount(0);
    pair("Company", t.CompanyName);
    pair("File Description", t.FileDescription);
    pair("Internal Name", t.InternalName);
    pair("Copyright", t.LegalCopyright);
    pair("Original Filename", t.OriginalFilename);
    pair("Product Name", t.ProductName);
    pair("Product Version", t.ProductVersion);
    addPair(QStringLiteral("%1=%2.%3.%4.%5")
                .arg(QStringLiteral("File Version"))
                .arg(v.Major)
                .arg(v.Minor)
                .arg(v.Revision)
                .arg(v.Build));
    pair("Comment", t.Comments);
    pair("Compiler", BuildToolText());
    // A second row with the same key is fine, as addPair appends a row each time and never looks a
    // key up.
    pair("Compiler", CompilerText());
    pair("Compile Date", CompileDateText());
    pair("Target CPU", TargetCpuText());

    // Loaded before the grid is cleared: if this throws, the version rows are already in place and
    // the grid keeps its former content.
    const QList<TRevision> revisions = LoadChangeHistory();
    history_->removeRows(0, history_->rowCount());
    for (const TRevision& r : revisions) {
        auto* when =
            new QStandardItem(r.DateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // The cell shows local time as text; the role keeps the date value itself, with the offset
        // it was parsed with.
        when->setData(r.DateTime, Qt::UserRole);
        history_->appendRow({new QStandardItem(r.Hash), new QStandardItem(r.Rev), new QStandardItem(r.Author),
                             when, new QStandardItem(r.Notes)});
    }
    // The first row is the newest revision; an empty history leaves nothing selected.
    if (history_->rowCount() > 0) DBGrid1->setCurrentIndex(history_->index(0, 0));
}

void TfrmVersionInfo::btn_OkClick() { done(QDialog::Accepted); }

} // namespace vantorly
