#pragma once
// What the program knows about its own build: the version numbers (for the
// captions, the login log and the update check), the version texts, and the
// change history compiled in as the resource ":/GITHIS".
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>

class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace vantorly {

struct TVersRec {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Revision = 0;
    std::int32_t Build = 0;
};

// The text entries of the program's version information.
struct TVersionTexts {
    QString CompanyName, FileDescription, InternalName, LegalCopyright, OriginalFilename, ProductName,
        ProductVersion, Comments;
};
TVersionTexts VersionTexts();

// Build facts fixed when this module was compiled.
QString BuildToolText();
QString CompilerText();
QString CompileDateText(); // "2025-11-06 at 20:51:58"
QString TargetCpuText();   // "64 bit (x86_64)"

// One revision of the change history.
struct TRevision {
    QString Hash;
    QString Rev;
    QString Author;
    QDateTime DateTime;
    QString Notes;
};
// Parses the stored history (0x1F between fields, 0x1E after each revision,
// newest first); the revision number counts up from 1 for the oldest.
QList<TRevision> ParseChangeHistory(const QByteArray& stored);
// Reads ":/GITHIS"; throws when the program carries no history resource.
QList<TRevision> LoadChangeHistory();

class TfrmVersionInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVersionInfo(QWidget* parent = nullptr);

    // Creates the dialog, shows it modally and frees it; the modal result.
    static int Execute();
    static TVersRec GetVersion();
    // "%d.%d.%d.%d" with the build number, "%d.%d.%d" without.
    static QString VersionString(const TVersRec& v, bool withBuild);

    void FormShow();
    void btn_OkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addPair(const QString& pair);

    QTabWidget* PageControl1;
    QWidget* ts_VersionInfo;
    QWidget* ts_RevisionHistory;
    QTableWidget* vle;
    QTableView* DBGrid1;
    QStandardItemModel* history_;
    QPushButton* btn_Ok;
    bool shown_ = false;
};

} // namespace vantorly
