// Pictures of the job card's print preview (a card of 12 lines with a logo)
// in the light and the dark palette, the dark one with a logo file that is
// missing so the status line says so:
//   jobcard_screenshot OUTDIR
#include "JobCardSample.h"
#include "ScreenshotSupport.h"
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uJobCardPrint.h"
#include "uReportPreview.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QStyle>

#include <cstdio>

using namespace vantorly;

namespace {
// Draws a 200 pixel square with a letter and, 20 pixels to its right, the name in the remaining
// 260 of the 480 pixels. Hands the path back so that the caller can use it as the logo setting.
QString drawLogo(const QString& file) {
    QImage logo(480, 200, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 200, 200), 30, 30);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(120);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 200, 200), Qt::AlignCenter, "F");
    p.setPen(QColor(20, 90, 160));
    // f is a copy of the painter's font, so a new size takes effect only with another setFont.
    f.setPixelSize(70);
    p.setFont(f);
    p.drawText(QRectF(220, 0, 260, 200), Qt::AlignVCenter | Qt::AlignLeft, "Fix-It");
    // Painting ends before the image is saved, so the file holds the finished drawing.
    p.end();
    logo.save(file);
    return file;
}
} // namespace

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "jobcard_screenshot", testing::ScreenshotRun::Settings);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    const testing::TestEnvironment& environment = run.environment();
    const QString logo = drawLogo(environment.scratch() + "/logo.png");
    TConfig& config = run.config();

    for (const bool dark : {false, true}) {
        // Set before the preview is made, so its widgets start out in the right colours.
        QApplication::setPalette(dark ? testing::DarkPalette() : QApplication::style()->standardPalette());
        const reports::TShopDetails shop = bench::SampleShop();
        // The preview call takes no shop details, so they go into the settings first.
        config.ShopName = shop.Name;
        config.ShopAddress = shop.Address;
        config.ShopPhone = shop.Phone;
        config.ShopEmail = shop.Email;
        config.ShopVatNo = shop.VatNo;
        // Nothing creates the second file; drawLogo writes only logo.png.
        config.ShopLogo = (dark ? environment.scratch() + "/no-such-logo.png" : logo).toStdString();
        auto owned =
            JobCardPreview({bench::SampleJobCard(4711, 12)}, reports::TJobCardCopy::Workshop, nullptr);
        TReportPreview& preview = *owned;
        preview.resize(1000, 1150);
        preview.show();
        // Handling events can post new ones, such as layout and paint after show, hence several
        // passes. The width must be settled before fitToWidth, and the changed zoom needs passes
        // of its own before the grab.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        if (auto* w = preview.findChild<QPrintPreviewWidget*>()) w->fitToWidth();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        testing::SaveGrab(&preview,
                          out + (dark ? "/jobcard_preview_dark.png" : "/jobcard_preview_light.png"));
        preview.close();
    }
    return 0;
}
