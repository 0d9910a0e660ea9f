// Time to build a job card of 300 item lines and write it as PDF, median of
// the runs:
//   jobcard_bench [RUNS] [SAMPLE.pdf]
// The optional file receives the last run's PDF for looking at.
#include "JobCardSample.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantorly;

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const reports::TJobCardData card = bench::SampleJobCard(4711, 300);
    const reports::TShopDetails shop = bench::SampleShop();
    // Nothing is printed on it: it only lends its resolution and page layout to the PDF writer, so
    // the pages are laid out as for this printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);

    std::vector<double> ms;
    QByteArray pdf;
    int pages = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            // The writer lives in a block of its own so that it is destroyed before the clock is
            // read and the buffer copied; finishing the PDF is thus part of the time.
            QPdfWriter writer(&out);
            writer.setResolution(printer.resolution());
            writer.setPageLayout(printer.pageLayout());
            pages = reports::BuildJobCards({card}, shop).Render(writer);
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        pdf = out.data();
    }
    // Sorted once, the times give the least at the front, the greatest at the back and, for 21
    // runs, the median at index 10.
    std::sort(ms.begin(), ms.end());
    std::printf("job card, 300 lines, %d pages, %lld bytes of PDF: median %.1f ms, min %.1f ms, max %.1f ms "
                "over %d runs\n",
                pages, static_cast<long long>(pdf.size()), ms[ms.size() / 2], ms.front(), ms.back(), runs);
    if (argc > 2) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return 1;
    }
    return 0;
}
