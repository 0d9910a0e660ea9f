// Grabs the three document dialogs (filled in) and the general stock view
// with a previewed picture, over the reference server's demo data:
//   documents_screenshot OUTDIR
#include "Doc.AddEditDelete.h"
#include "FileCheckSum.h"
#include "GenStock.Form.h"
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uDocumentProgress.h"
#include "uFileNameEdit.h"
#include "uPictureBox.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

using namespace vantorly;

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "documents_screenshot",
                               testing::ScreenshotRun::Server | testing::ScreenshotRun::Settings,
                               VANTORLY_SERVER_BIN_DEFAULT);
    // A nonzero status ends the program before the output folder or the server is used.
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    CreateProgramFolders();
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;

    // The three dialogs as a user fills them in.
    for (auto [kind, name] :
         {std::pair{TDocOwnerKind::Stock, "dialog-stock"}, std::pair{TDocOwnerKind::Job, "dialog-job"},
          std::pair{TDocOwnerKind::Site, "dialog-site"}}) {
        // Set up before Add, because a modal dialog keeps its caller waiting: the lambda has to be
        // in place to fill in the dialog once it opens. The first round writes dialog-stock.png.
        testing::GrabNextModal(out + "/" + name + ".png", [](QWidget* w) {
            // The cast is unchecked, so the next modal dialog has to be the one Add opens.
            auto* d = static_cast<TDocument_AddEditDelete*>(w);
            d->cb_DocType->setEditText("Data Sheet");
            d->FileNameEdit1->SetFileName("/home/workshop/Documents/Suppliers/router-x200.datasheet.PDF");
            d->mmo_Notes->setPlainText("Revision C, from the supplier's site.\nReplaces the sheet of 2023.");
        });
        TDocument_AddEditDelete::Add(kind, 1, nullptr, session);
    }

    // The progress dialog of a large file, half read.
    {
        // Shifting by 20 turns MiB into bytes: 40 << 20 is 41943040. Reporting 20 << 20 of that
        // puts the bar at half. The grab stays inside the block, while progress still exists.
        TDocumentProgress progress("survey-scan.tiff", std::int64_t(40) << 20, nullptr, session);
        progress.Reading()(std::int64_t(20) << 20, std::int64_t(40) << 20);
        testing::SaveGrab(TDocumentProgress::Current(), out + "/progress.png");
    }

    // A picture attached to the first stock item, clicked once (fetched into
    // the cache) and shown in the pane.
    TOrmStockObjArray stock;
    // An empty list ends the run as well, since stock[0] is used from here on.
    if (!session.StockService->ListStock({ssActive}, stGeneral, stock) || stock.empty()) return 1;
    QImage image(1200, 800, QImage::Format_RGB32);
    {
        // The block ends the painter before the image is encoded below.
        QPainter p(&image);
        QLinearGradient g(0, 0, 1200, 800);
        g.setColorAt(0, QColor(40, 110, 170));
        g.setColorAt(1, QColor(230, 180, 80));
        p.fillRect(image.rect(), g);
        // Alpha 200 of 255 lets a little of the gradient show through.
        p.setBrush(QColor(250, 250, 250, 200));
        // Its centre is 300 + 600 / 2 = 600 across and 250 + 300 / 2 = 400 down, the middle of the
        // 1200 x 800 image, so the centred text lands inside it.
        p.drawRoundedRect(300, 250, 600, 300, 40, 40);
        p.setFont(QFont("DejaVu Sans", 60, QFont::Bold));
        p.drawText(image.rect(), Qt::AlignCenter, "X200");
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 85);
    TOrmStockDoc pic;
    pic.StockID = stock[0].ID;
    pic.FileName = "router-front.JPG";
    pic.FileExt = ".JPG";
    // Size and checksum are taken from the encoded JPEG, the same bytes that SaveDoc sends, so
    // they can be set only after image.save.
    pic.FileSize = jpeg.size();
    pic.CheckSum = CheckSumOf(jpeg.toStdString()).toStdString();
    pic.DocType = "Photo";
    pic.CreatedBy = pic.EditedBy = "admin";
    if (!session.StockDocService->SaveDoc(pic, RawBlob{jpeg.toStdString()})) return 1;
    TGenStockForm form(nullptr, session);
    form.resize(1500, 850);
    form.show();
    // The click below needs the row's position on screen, so the window has to be shown first.
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.SetDocListWidth(1000);
    form.Reload();
    // Leaves the first stock item, which owns the picture, as the only one selected.
    form.vstStock->ClearSelectionNodes();
    form.vstStock->SelectNode(form.StockList().FindNode(stock[0].ID));
    // Looks the picture up by file name instead of assuming a row. Every row of that name is
    // clicked; with no match nothing is, and the view is still grabbed. visualRect gives viewport
    // coordinates, which is why the click goes to the viewport.
    for (int r = 0; r < form.vstDocs->model()->rowCount(); ++r)
        if (static_cast<TOrmStockDoc*>(form.vstDocs->Record(form.vstDocs->NodeOfRow(r)))->FileName ==
            pic.FileName)
            QTest::mouseClick(form.vstDocs->viewport(), Qt::LeftButton, Qt::NoModifier,
                              form.vstDocs->visualRect(form.vstDocs->model()->index(r, 0)).center());
    testing::SaveGrab(&form, out + "/genstock-preview.png");
    // Done while run, and with it the server, still exists: locals are destroyed in reverse order,
    // run last.
    session.Disconnect();
    return 0;
}
