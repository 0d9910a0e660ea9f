// The document dialog of the three owner kinds and the document actions of
// the jobs and stock views. Against the reference server: an upload of each
// kind stored as the dialog filled it, two uploads of one file, delete, and
// the views' flows. Against fake services: every message of the failure
// table, the stock dialog's order of checks, the size limit, the progress
// dialog of a large file.
#include "GuiTest.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "tst_documents_fakes.h"
#include "tst_stock_fakes.h"
#include "tst_views_fakes.h"

#include "Doc.AddEditDelete.h"
#include "FileCheckSum.h"
#include "GenStock.Form.h"
#include "Jobs.Form.h"
#include "SerStock.Form.h"
#include "uConfig.h"
#include "uDocumentFiles.h"
#include "uDocumentProgress.h"
#include "uFileNameEdit.h"
#include "uModalResult.h"
#include "uProgram.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorly;
using namespace vantorly::fakes;
using vantorly::testing::MessageRecorder;
using vantorly::testing::ServerProcess;
using vantorly::testing::SignedInSession;
using vantorly::testing::UseSettingsIn;
using vantorly::testing::whenModal;

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// What one run of the dialog saw.
struct Run {
    int result = -1;
    QString caption, okCaption;
    QStringList typesOffered;
    QString focusAfterOk; // object name of the focused widget (or its proxy's owner)
    bool stillOpenAfterOk = false;
};

QString focusName(QWidget* dialog) {
    QWidget* f = dialog->focusWidget();
    while (f && f != dialog) {
        if (f->objectName() == "cb_DocType" || f->objectName() == "FileNameEdit1") return f->objectName();
        f = f->parentWidget();
    }
    return {};
}

// Opens the kind's Add, lets `fill` set the fields, presses OK and records.
Run runAdd(TDocOwnerKind kind, TID owner, services::Session& session,
           std::function<void(TDocument_AddEditDelete*)> fill) {
    Run run;
    whenModal<TDocument_AddEditDelete>([&](TDocument_AddEditDelete* d) {
        run.caption = d->windowTitle();
        run.okCaption = d->btn_Ok->text();
        for (int i = 0; i < d->cb_DocType->count(); ++i)
            run.typesOffered << d->cb_DocType->itemText(i);
        fill(d);
        QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        run.stillOpenAfterOk = d->isVisible();
        run.focusAfterOk = focusName(d);
    });
    run.result = TDocument_AddEditDelete::Add(kind, owner, nullptr, session);
    return run;
}

void fillWith(TDocument_AddEditDelete* d, const QString& type, const QString& path,
              const QString& notes = {}) {
    d->cb_DocType->setEditText(type);
    QTest::keyClicks(d->FileNameEdit1->edit, path);
    d->mmo_Notes->setPlainText(notes);
}

const char* kindName(TDocOwnerKind k) {
    return k == TDocOwnerKind::Stock ? "stock" : k == TDocOwnerKind::Job ? "job" : "site";
}

} // namespace

class tst_documents_dialog : public QObject {
    Q_OBJECT
    QTemporaryDir files_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<services::Session> session_;
    std::unique_ptr<TConfig> config_;

    template <class R, class I> std::vector<R> docsOf(const std::shared_ptr<I>& service, TID owner) {
        std::vector<R> docs;
        if (!service->ListDocs(TIDDynArray{owner}, docs)) qWarning("ListDocs refused");
        return docs;
    }

private slots:
    void initTestCase() {
        const QString scratch = vantorly::testing::guiEnvironment()->scratch();
        config_ = UseSettingsIn(scratch + "/settings");
        CreateProgramFolders();
        server_ = std::make_unique<ServerProcess>(scratch + "/server");
        QVERIFY2(server_->start(), qPrintable(server_->error()));
        session_ = SignedInSession(server_->port());
        QVERIFY(session_);
    }
    void cleanupTestCase() {
        if (session_) session_->Disconnect();
        SetConfig(nullptr);
        SetFileAccessRefusal({});
    }
    void cleanup() { SetFileAccessRefusal({}); }

    // ---- the record of an upload ------------------------------------------------

    void fileRules() {
        // Extensions from the last dot, case kept; the name without its folder.
        struct Case {
            const char* name;
            const char* ext;
        } cases[] = {
            {"report.final.PDF", ".PDF"}, {"README", ""}, {".profile", ".profile"}, {"photo.jpg", ".jpg"}};
        for (const Case& c : cases) {
            const QString path = writeFile(files_.filePath(c.name), "x");
            QCOMPARE(DocFileName(QFileInfo(path)), std::string(c.name));
            QCOMPARE(DocFileExt(QFileInfo(path)), std::string(c.ext));
        }
        // The modification time in local time (the tests' zone is UTC+2),
        // rounded down to an even second.
        const QString path = writeFile(files_.filePath("dated.txt"), "x");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 31), Qt::UTC),
                              QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(StampText(DocFileDate(QFileInfo(path))), std::string("2024-03-05 12:20:30"));
    }

    void uploadOfEachKindAgainstTheServer() {
        TOrmStockObjArray stock;
        QVERIFY(session_->StockService->ListStock({ssActive}, stGeneral, stock) && !stock.empty());
        TOrmJobObjArray jobs;
        QVERIFY(session_->JobService->ListJobsByStatus({jsActive, jsCompleted, jsInvoiced}, jobs) &&
                !jobs.empty());
        TOrmSiteObjArray sites;
        QVERIFY(session_->SiteService->ListSites(false, sites) && !sites.empty());

        const QByteArray content = "%PDF-1.4 a small report\n";
        const QString path = writeFile(files_.filePath("report.final.PDF"), content);
        const std::string sum = CheckSumOf(content.toStdString()).toStdString();
        struct Case {
            TDocOwnerKind kind;
            TID owner;
            const char* caption;
        } cases[] = {{TDocOwnerKind::Stock, stock[0].ID, "New Stock"},
                     {TDocOwnerKind::Job, jobs[0].ID, "New Job"},
                     {TDocOwnerKind::Site, sites[0].ID, "New Site"}};
        for (const Case& c : cases) {
            // A type typed in that is in no list; notes over two lines.
            const Run run = runAdd(c.kind, c.owner, *session_, [&](TDocument_AddEditDelete* d) {
                fillWith(d, "Typed Type " + QString(kindName(c.kind)), path, "line one\nline two");
            });
            QVERIFY2(run.result == mrOk, kindName(c.kind));
            QCOMPARE(run.caption, QString(c.caption));
            QCOMPARE(run.okCaption, QString("Add"));
            QVERIFY2(!run.typesOffered.isEmpty(), kindName(c.kind)); // the demo data's types

            auto check = [&](const auto& docs) {
                QVERIFY2(!docs.empty(), kindName(c.kind));
                const auto& d = docs.back();
                QCOMPARE(d.FileName, std::string("report.final.PDF"));
                QCOMPARE(d.FileExt, std::string(".PDF"));
                QCOMPARE(d.FileSize, std::int64_t(content.size()));
                QCOMPARE(d.CheckSum, sum);
                QCOMPARE(d.DocType, "Typed Type " + std::string(kindName(c.kind)));
                QCOMPARE(d.Notes, std::string("line one\nline two"));
                QCOMPARE(d.CreatedBy, std::string("admin"));
                QCOMPARE(d.EditedBy, std::string("admin"));
                QCOMPARE(DecodeDateTime(TimeLogToDateTime(d.FileDate)).second % 2, 0);
                RawBlob back;
                switch (c.kind) {
                case TDocOwnerKind::Stock:
                    QVERIFY(session_->StockDocService->GetDoc(d.ID, back));
                    break;
                case TDocOwnerKind::Job:
                    QVERIFY(session_->JobDocService->GetDoc(d.ID, back));
                    break;
                case TDocOwnerKind::Site:
                    QVERIFY(session_->SiteDocService->GetDoc(d.ID, back));
                    break;
                }
                QCOMPARE(back.bytes, content.toStdString());
            };
            switch (c.kind) {
            case TDocOwnerKind::Stock:
                check(docsOf<TOrmStockDoc>(session_->StockDocService, c.owner));
                break;
            case TDocOwnerKind::Job:
                check(docsOf<TOrmJobDoc>(session_->JobDocService, c.owner));
                break;
            case TDocOwnerKind::Site:
                check(docsOf<TOrmSiteDoc>(session_->SiteDocService, c.owner));
                break;
            }
        }

        // The same file twice: two records with one checksum. A zero-byte file
        // is accepted with the digest of empty input.
        const QString empty = writeFile(files_.filePath("empty.txt"), QByteArray());
        const std::size_t before = docsOf<TOrmJobDoc>(session_->JobDocService, jobs[0].ID).size();
        for (const QString& p : {path, path, empty})
            QCOMPARE(runAdd(TDocOwnerKind::Job, jobs[0].ID, *session_,
                            [&](TDocument_AddEditDelete* d) { fillWith(d, "Report", p); })
                         .result,
                     int(mrOk));
        const auto after = docsOf<TOrmJobDoc>(session_->JobDocService, jobs[0].ID);
        QCOMPARE(after.size(), before + 3);
        QCOMPARE(after[after.size() - 3].CheckSum, sum);
        QCOMPARE(after[after.size() - 2].CheckSum, sum);
        QVERIFY(after[after.size() - 3].ID != after[after.size() - 2].ID);
        QCOMPARE(after.back().FileSize, std::int64_t(0));
        QCOMPARE(after.back().CheckSum,
                 std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(after.back().FileExt, std::string(".txt"));

        // Delete of each kind: No makes no call; Yes deletes.
        const TID last = after.back().ID;
        {
            MessageRecorder no(false);
            QCOMPARE(TJob_Doc_AddEditDelete::Delete(after.back(), nullptr, *session_), int(mrCancel));
            QCOMPARE(no.captions, QStringList{"Delete Job Document"});
            QCOMPARE(no.texts, QStringList{"Delete Job Document - empty.txt"});
        }
        QCOMPARE(docsOf<TOrmJobDoc>(session_->JobDocService, jobs[0].ID).back().ID, last);
        {
            MessageRecorder yes(true);
            QCOMPARE(TJob_Doc_AddEditDelete::Delete(after.back(), nullptr, *session_), int(mrOk));
        }
        QCOMPARE(docsOf<TOrmJobDoc>(session_->JobDocService, jobs[0].ID).size(), before + 2);
    }

    // ---- the failure table, per kind --------------------------------------------------

    void failuresOfEachKind() {
        const QString good = writeFile(files_.filePath("good.png"), "picture bytes");
        const QString unreadable = writeFile(files_.filePath("locked.png"), "locked bytes");
        const QString folder = files_.path();
        const QString gone = files_.filePath("deleted-after-choosing.png");
        SetFileAccessRefusal([unreadable](TFileOp op, const QString& p) {
            return op == TFileOp::Read && QFileInfo(p) == QFileInfo(unreadable);
        });

        struct Case {
            const char* name;
            TDocOwnerKind kind;
            TID owner;
            QString type, path;
            bool saveOk;
            QString message; // empty: no message and OK
            QString focus;
        };
        const QString stockHash = "Error: Creating hash failed", otherHash = "Error creating hash";
        const std::vector<Case> cases = {
            {"stock: no type", TDocOwnerKind::Stock, 1, "", good, true, "Must have a document type",
             "cb_DocType"},
            {"job: no type", TDocOwnerKind::Job, 1, "", good, true, "Must have a document type",
             "cb_DocType"},
            {"site: folder", TDocOwnerKind::Site, 1, "T", folder, true, "Document does not exist",
             "FileNameEdit1"},
            {"stock: missing", TDocOwnerKind::Stock, 1, "T", gone, true, "Document does not exist",
             "FileNameEdit1"},
            {"job: missing", TDocOwnerKind::Job, 1, "T", gone, true, "Document does not exist",
             "FileNameEdit1"},
            {"stock: unreadable", TDocOwnerKind::Stock, 1, "T", unreadable, true, stockHash, ""},
            {"job: unreadable", TDocOwnerKind::Job, 1, "T", unreadable, true, otherHash, ""},
            {"site: unreadable", TDocOwnerKind::Site, 1, "T", unreadable, true, otherHash, ""},
            // The stock dialog checks the checksum before the owner ID.
            {"stock: unreadable, no owner", TDocOwnerKind::Stock, 0, "T", unreadable, true, stockHash, ""},
            {"stock: no owner", TDocOwnerKind::Stock, 0, "T", good, true, "Error: Invalid Stock ID", ""},
            // The job and site dialogs pass owner 0 on to the server.
            {"job: owner 0", TDocOwnerKind::Job, 0, "T", good, true, "", ""},
            {"stock: refused", TDocOwnerKind::Stock, 1, "T", good, false, "Error uploading document", ""},
            {"site: refused", TDocOwnerKind::Site, 1, "T", good, false, "Error uploading document", ""},
        };
        for (const Case& c : cases) {
            FakeDocSession fake;
            fake.stock->saveOk = fake.jobs->saveOk = fake.sites->saveOk = c.saveOk;
            MessageRecorder messages;
            const Run run = runAdd(c.kind, c.owner, fake.session,
                                   [&](TDocument_AddEditDelete* d) { fillWith(d, c.type, c.path); });
            const std::size_t saves =
                fake.stock->saved.size() + fake.jobs->saved.size() + fake.sites->saved.size();
            if (c.message.isEmpty()) {
                QVERIFY2(run.result == mrOk && messages.texts.isEmpty(), c.name);
                QVERIFY2(saves == 1, c.name);
                continue;
            }
            QVERIFY2(messages.texts == QStringList{c.message},
                     qPrintable(c.name + (": " + messages.texts.join("|"))));
            // The dialog stayed open with the input; closing it is Cancel.
            QVERIFY2(run.stillOpenAfterOk && run.result == mrCancel, c.name);
            if (!c.focus.isEmpty()) QVERIFY2(run.focusAfterOk == c.focus, c.name);
            // Nothing reached the server unless the server refused it.
            QVERIFY2(saves == (c.saveOk ? 0u : 1u), c.name);
        }
    }

    void serviceNotResolvedAndNoTypes() {
        const QString good = writeFile(files_.filePath("good.txt"), "text");
        for (auto [kind, text] : {std::pair{TDocOwnerKind::Job, "IJobDocService not resolved"},
                                  std::pair{TDocOwnerKind::Site, "ISiteDocService not resolved"}}) {
            FakeDocSession fake;
            fake.jobs->typesOk = fake.sites->typesOk = false;
            // The handle for the types is there when the dialog opens; the
            // service is gone when OK is pressed.
            MessageRecorder messages;
            const Run run = runAdd(kind, 1, fake.session, [&](TDocument_AddEditDelete* d) {
                fake.session.JobDocService.reset();
                fake.session.SiteDocService.reset();
                fillWith(d, "", good); // resolution comes before the type check
            });
            QCOMPARE(messages.texts, QStringList{text});
            QCOMPARE(run.result, int(mrCancel));
            QVERIFY(run.typesOffered.isEmpty()); // refused types: an empty list, no message
        }
        // The stock dialog has no resolution step. The file is rewritten
        // whenever it is opened a second time (another program saving it
        // while it is uploaded): the checksum sent must still be that of
        // exactly the bytes sent, never of content read at another time.
        FakeDocSession fake;
        int opens = 0;
        SetFileAccessRefusal([&](TFileOp op, const QString& p) {
            if (op == TFileOp::Read && QFileInfo(p) == QFileInfo(good) && ++opens > 1)
                writeFile(good, "text saved meanwhile by another program");
            return false;
        });
        MessageRecorder messages;
        const Run run = runAdd(TDocOwnerKind::Stock, 3, fake.session,
                               [&](TDocument_AddEditDelete* d) { fillWith(d, "Manual", good); });
        QCOMPARE(run.result, int(mrOk));
        QCOMPARE(run.typesOffered, (QStringList{"Manual", "Photo"}));
        QCOMPARE(fake.stock->saved.at(0).StockID, std::int64_t(3));
        // The checksum is that of exactly the bytes sent.
        QCOMPARE(QString::fromStdString(fake.stock->saved.at(0).CheckSum),
                 CheckSumOf(fake.stock->savedData.at(0)));
    }

    void sizeLimitAndProgress() {
        // 5 MiB against a limit of 4 MiB: refused before it is read.
        const QString big = writeFile(files_.filePath("big.bin"), QByteArray(5 << 20, 'b'));
        config_->MaxDocumentMiB = 4;
        {
            FakeDocSession fake;
            MessageRecorder messages;
            QVERIFY(!QFileInfo(big).isDir());
            SetFileAccessRefusal([&](TFileOp, const QString&) {
                qWarning("the file was opened");
                return false;
            });
            runAdd(TDocOwnerKind::Job, 1, fake.session,
                   [&](TDocument_AddEditDelete* d) { fillWith(d, "T", big); });
            QCOMPARE(messages.texts,
                     QStringList{"big.bin is 5.0 MiB, larger than the largest document allowed, 4.0 MiB"});
            QVERIFY(fake.jobs->saved.empty());
        }
        SetFileAccessRefusal({});
        config_->MaxDocumentMiB = TConfig::DefaultMaxDocumentMiB;
        // Under the limit: a large file shows the modal progress dialog while
        // it is uploaded; a small one does not.
        for (auto [path, expectDialog] :
             {std::pair{big, true}, std::pair{files_.filePath("good.txt"), false}}) {
            FakeDocSession fake;
            bool dialogShown = false;
            fake.jobs->duringCall = [&] {
                QProgressDialog* p = TDocumentProgress::Current();
                dialogShown = p && p->isVisible() && p->isModal();
            };
            QCOMPARE(runAdd(TDocOwnerKind::Job, 1, fake.session,
                            [&](TDocument_AddEditDelete* d) { fillWith(d, "T", path); })
                         .result,
                     int(mrOk));
            QCOMPARE(dialogShown, expectDialog);
            QVERIFY(!TDocumentProgress::Current()); // gone after the upload
        }
    }

    // Against a server whose limit is below the client's: its 413 names no
    // limit, and the user reads what happened to the document, not HTTP.
    void serverRefusesALargeDocument() {
        ServerProcess small(vantorly::testing::guiEnvironment()->scratch() + "/small-server");
        small.setExtraArguments({"--max-doc-mib", "1"});
        QVERIFY2(small.start(), qPrintable(small.error()));
        std::unique_ptr<services::Session> session = SignedInSession(small.port());
        QVERIFY(session);
        TOrmStockObjArray stock;
        QVERIFY(session->StockService->ListStock({ssActive}, stGeneral, stock) && !stock.empty());
        const QString big = writeFile(files_.filePath("three-mib.bin"), QByteArray(3 << 20, 't'));
        MessageRecorder messages;
        const Run run = runAdd(TDocOwnerKind::Stock, stock[0].ID, *session,
                               [&](TDocument_AddEditDelete* d) { fillWith(d, "T", big); });
        QCOMPARE(messages.texts,
                 QStringList{"The server refused this document: it is larger than the server accepts"});
        QVERIFY(run.stillOpenAfterOk);
        QCOMPARE(run.result, int(mrCancel));
        QVERIFY(docsOf<TOrmStockDoc>(session->StockDocService, stock[0].ID).empty() ||
                docsOf<TOrmStockDoc>(session->StockDocService, stock[0].ID).back().FileName !=
                    "three-mib.bin");
        session->Disconnect();
    }

    void deleteFailuresOfEachKind() {
        struct Case {
            TDocOwnerKind kind;
            const char *caption, *text, *error;
        } cases[] = {
            {TDocOwnerKind::Stock, "Delete Stock Document", "Delete stock document - a b.pdf",
             "Error Deleting Stock Document"},
            {TDocOwnerKind::Job, "Delete Job Document", "Delete Job Document - a b.pdf",
             "Error Deleting Job Document"},
            {TDocOwnerKind::Site, "Delete Site Document", "Delete Site Document - a b.pdf",
             "Error Deleting Site Document"},
        };
        TDocInfo doc;
        doc.ID = 77;
        doc.FileName = "a b.pdf";
        for (const Case& c : cases) {
            FakeDocSession fake;
            fake.stock->deleteOk = fake.jobs->deleteOk = fake.sites->deleteOk = false;
            {
                MessageRecorder no(false);
                QCOMPARE(TDocument_AddEditDelete::Delete(c.kind, doc, nullptr, fake.session), int(mrCancel));
                QCOMPARE(no.captions, QStringList{c.caption});
                QCOMPARE(no.texts, QStringList{c.text});
            }
            const std::size_t calls =
                fake.stock->deleted.size() + fake.jobs->deleted.size() + fake.sites->deleted.size();
            QCOMPARE(calls, std::size_t(0));
            MessageRecorder yes(true);
            QCOMPARE(TDocument_AddEditDelete::Delete(c.kind, doc, nullptr, fake.session), int(mrCancel));
            QCOMPARE(yes.texts, (QStringList{c.text, c.error}));
        }
    }

    // ---- the views' document actions ---------------------------------------------------

    void jobsViewAddsAndDeletes() {
        TJobsForm form(nullptr, *session_);
        form.resize(1200, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
        const TID job = form.CurrentJobID();
        QVERIFY(job > 0);
        const int docsBefore = form.vstDocs->VisibleCount();
        const QString path = writeFile(files_.filePath("job-note.txt"), "job note");
        TID ownerSeen = -1;
        whenModal<TDocument_AddEditDelete>([&](TDocument_AddEditDelete* d) {
            ownerSeen = d->OwnerID();
            fillWith(d, "Note", path);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.vstDocsGetPopupMenu(QPoint(10, 10));
        QVERIFY(form.act_DocAdd->isEnabled());
        form.pum_Docs->hide();
        form.act_DocAdd->trigger();
        QCOMPARE(ownerSeen, job);
        // Reloaded: the new document is listed under its job.
        QCOMPARE(form.vstDocs->VisibleCount(), docsBefore + 1);

        // Delete the selected document after Yes; the view reloads.
        form.ShowJobDocs(job);
        QCOMPARE(form.vstDocs->SelectedCount(), 1);
        {
            MessageRecorder yes(true);
            form.act_DocDelete->trigger();
            QCOMPARE(yes.captions, QStringList{"Delete Job Document"});
        }
        QCOMPARE(form.vstDocs->VisibleCount(), docsBefore);
        // No selection: nothing happens, no question.
        form.vstDocs->ClearSelectionNodes();
        MessageRecorder none(true);
        form.act_DocDelete->trigger();
        QVERIFY(none.texts.isEmpty());
    }

    void stockViewsSelectionRules() {
        // General: no selected stock row / document; serialised: no current item.
        FakeStockSession fake;
        for (bool serial : {false, true}) {
            std::unique_ptr<TStockForm> v;
            if (serial)
                v = std::make_unique<TSerStockForm>(nullptr, fake.session);
            else
                v = std::make_unique<TGenStockForm>(nullptr, fake.session);
            v->Reload(); // nothing listed
            MessageRecorder messages;
            v->act_Doc_Add->trigger();
            v->act_Doc_Delete->trigger();
            QCOMPARE(messages.texts,
                     serial ? (QStringList{"Error getting stock stock record",
                                           "Error getting selected document record"})
                            : (QStringList{"Invalid Stock ID", "Error getting selected stock document"}));
            QCOMPARE(v->act_Doc_Add->icon().isNull(), false);
        }
    }

    void generalStockViewAgainstTheServer() {
        TGenStockForm form(nullptr, *session_);
        form.resize(1400, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Reload();
        const TID current = form.CurrentStockID();
        QVERIFY(current > 0);
        const int before = form.vstDocs->VisibleCount();
        const QString path = writeFile(files_.filePath("datasheet.pdf"), "%PDF data sheet");
        TID ownerSeen = -1;
        QString caption;
        whenModal<TDocument_AddEditDelete>([&](TDocument_AddEditDelete* d) {
            ownerSeen = d->OwnerID();
            caption = d->windowTitle();
            fillWith(d, "Data Sheet", path);
            QTest::mouseClick(d->btn_Ok, Qt::LeftButton);
        });
        form.act_Doc_Add->trigger();
        QCOMPARE(caption, QString("New Stock"));
        QCOMPARE(ownerSeen, current);
        QCOMPARE(form.vstDocs->VisibleCount(), before + 1);
        // Cancel: no reload, no change.
        whenModal<TDocument_AddEditDelete>(
            [&](TDocument_AddEditDelete* d) { QTest::mouseClick(d->btn_Cancel, Qt::LeftButton); });
        form.act_Doc_Add->trigger();
        QCOMPARE(form.vstDocs->VisibleCount(), before + 1);
    }

    void browseButtonFillsThePath() {
        TFileNameEdit edit;
        const QString path = writeFile(files_.filePath("chosen.txt"), "x");
        edit.SetFileName(path);
        QString startedIn;
        whenModal<QDialog>([&](QDialog* d) {
            // The standard open-file dialog (Qt's own on the offscreen platform).
            if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) {
                startedIn = d->property("directory").toString();
                name->setText("chosen.txt");
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        edit.SetFileName(files_.filePath("x.txt"));
        QTest::mouseClick(edit.btn_Browse, Qt::LeftButton);
        QCOMPARE(QFileInfo(edit.FileName()), QFileInfo(path));
    }
};

VANTORLY_GUI_TEST_MAIN(tst_documents_dialog)
#include "tst_documents_dialog.moc"
