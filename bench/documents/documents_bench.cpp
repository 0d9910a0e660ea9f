// Timing of documents end to end with the client's own code against the
// reference server (a child process on a loopback port):
//   documents_bench [MiB=64] [rounds=7] [pause_ms=0]
// With pause_ms, every SaveDoc and GetDoc round waits that long first (calls
// after idle, as a user makes them), else they run back to back.
// - SaveDoc of a MiB-sized document (record + content, base64 on the wire),
// - GetDoc of it, and GetDoc with the checksum check a download gets,
// - base64 encode and decode of the content, portable code and AVX2,
// - the cache-hit preview: a click on a cached 3000 x 2000 JPEG of about 2 MB
//   in the general stock view up to the painted picture pane.
// Medians and bests of `rounds` runs, in milliseconds.
#include "Base64.h"
#include "Call.h"
#include "Codec.h"
#include "FileCheckSum.h"
#include "GenStock.Form.h"
#include "ProcessTuning.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "TestEnvironment.h"
#include "uApplication.h"
#include "uConfig.h"
#include "uDocumentCache.h"
#include "uPictureBox.h"
#include "uProgramState.h"
#include "uVirtualList.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace vantorly;

namespace {

struct Stats {
    double best, median;
};

// `pauseMs`: an untimed wait before each round.
Stats run(int rounds, const std::function<void()>& step, int pauseMs = 0) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        if (pauseMs > 0) QTest::qWait(pauseMs);
        QElapsedTimer t;
        t.start();
        step();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// The peak resident memory (VmHWM) in KiB, after resetting it when asked.
long peakKiB(bool reset) {
    if (reset) {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    }
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const auto m = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

void report(const char* what, Stats s) {
    std::printf("%-46s best %8.1f ms   median %8.1f ms\n", what, s.best, s.median);
}

// A photograph-like picture: smooth shapes with fine noise, so that a JPEG
// of it is about the size of a camera's.
QByteArray photoJpeg(QSize size, int quality) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(200, 150, 60));
    p.fillRect(image.rect(), g);
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(int(random() % 360), 120, 200, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(int(random() % size.width()), int(random() % size.height())),
                      40 + int(random() % 200), 40 + int(random() % 200));
    }
    p.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random() % 25) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", quality);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // As the client program starts (src/ui/main.cpp).
    process::UseHugePagesForLargeBuffers(argv);
    process::KeepLargeBuffersOutOfTheHeap();
    const std::size_t mib = argc > 1 ? std::size_t(std::atoi(argv[1])) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const int pauseMs = argc > 3 ? std::atoi(argv[3]) : 0;
    testing::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VANTORLY_SERVER_BIN"))
        qputenv("VANTORLY_SERVER_BIN", VANTORLY_SERVER_BIN_DEFAULT);
    PrepareApplication();
    TApplication app(argc, argv);
    TConfig config(environment.scratch() + "/", "Config.json");
    SetConfig(&config);
    CreateProgramFolders();

    testing::ServerProcess server(environment.scratch() + "/server");
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    services::Session session(services::Endpoint{"127.0.0.1", server.port()});
    if (!testing::SignIn(session)) return 1;
    std::printf("AVX2 base64: %s\n", wire::detail::base64HasAvx2() ? "yes" : "no");

    // ---- one large document ------------------------------------------------------------
    std::string content(mib << 20, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(content.data() + i, &v, 8);
    }
    TOrmStockObjArray stock;
    if (!session.StockService->ListStock({ssActive}, stGeneral, stock) || stock.empty()) return 1;
    TOrmStockDoc doc;
    doc.StockID = stock[0].ID;
    doc.FileName = "large.bin";
    doc.FileExt = ".bin";
    doc.FileSize = std::int64_t(content.size());
    doc.CheckSum = CheckSumOf(content).toStdString();
    const RawBlob blob{content};
    std::printf("%zu MiB document, %s:\n", mib,
                pauseMs > 0 ? qPrintable(QStringLiteral("%1 ms before each call").arg(pauseMs)) : "back to back");
    report("SaveDoc", run(
                          rounds,
                          [&] {
                              if (!session.StockDocService->SaveDoc(doc, blob)) std::exit(1);
                          },
                          pauseMs));
    // As a user saves documents: one at a time, the server's checkpoint of
    // the last one done in the meantime (back to back, above, every few
    // saves wait for the checkpoints to catch up).
    report("SaveDoc, a second apart", run(
                                          rounds,
                                          [&] {
                                              if (!session.StockDocService->SaveDoc(doc, blob)) std::exit(1);
                                          },
                                          1000));
    report("  of which the client's request encoding", run(rounds, [&] {
               wire::ArrayWriter w;
               w.add(doc);
               w.add(blob);
               std::string body = w.finishArray();
           }));
    {
        // The request's buffer: the base64 and a little slack, not twice it.
        const long before = peakKiB(true);
        std::size_t size = 0;
        {
            wire::ArrayWriter w;
            w.add(doc);
            w.add(blob);
            size = w.finishArray().size();
        }
        std::printf("%-46s %8.1f MiB for a body of %.1f MiB\n",
                    "  request encoding's peak memory above the start",
                    double(peakKiB(false) - before) / 1024, double(size) / (1 << 20));
    }
    TOrmStockDocObjArray docs;
    session.StockDocService->ListDocs({doc.StockID}, docs);
    const TID id = docs.back().ID;
    report("GetDoc", run(
                         rounds,
                         [&] {
                             RawBlob back;
                             if (!session.StockDocService->GetDoc(id, back) ||
                                 back.bytes.size() != content.size())
                                 std::exit(1);
                         },
                         pauseMs));
    report("GetDoc + checksum check", run(
                                          rounds,
                                          [&] {
                                              RawBlob back;
                                              if (!session.StockDocService->GetDoc(id, back) ||
                                                  !SameCheckSum(CheckSumOf(back.bytes),
                                                                QString::fromStdString(doc.CheckSum)))
                                                  std::exit(1);
                                          },
                                          pauseMs));
    // Where a GetDoc's time goes: the answer over the wire (server and
    // transport), then the client's decoding of it.
    const std::string request = "[" + std::to_string(id) + "]";
    std::string answer;
    report("  of which the answer's transport", run(rounds, [&] {
               answer = session.ServerConnection->call("StockDocService", "GetDoc", request);
           }));
    report("  of which the client's decoding", run(rounds, [&] {
               std::string body = answer;
               wire::ResultReader rr(body);
               RawBlob b;
               bool ok = false;
               rr.read(b, "aData");
               rr.read(ok, "Result");
           }));
    report("    (copying the answer, included above)", run(rounds, [&] { std::string body = answer; }));
    answer.clear();
    report("SHA-256 of the content", run(rounds, [&] { (void)CheckSumOf(content); }));

    // ---- base64 -----------------------------------------------------------------------------
    std::string text(wire::base64EncodedSize(content.size()), '\0');
    std::string back;
    for (bool avx2 : {false, true}) {
        if (avx2 && !wire::detail::base64HasAvx2()) continue;
        const Stats enc = run(rounds, [&] {
            avx2 ? wire::detail::base64EncodeAvx2(text.data(), content)
                 : wire::detail::base64EncodeScalar(text.data(), content);
        });
        const Stats dec = run(rounds, [&] {
            if (!(avx2 ? wire::detail::base64DecodeAvx2(text, back)
                       : wire::detail::base64DecodeScalar(text, back)))
                std::exit(1);
        });
        std::printf("%-46s best %8.1f ms (%.2f GB/s of input)\n",
                    avx2 ? "base64 encode, AVX2" : "base64 encode, portable", enc.best,
                    double(content.size()) / enc.best / 1e6);
        std::printf("%-46s best %8.1f ms (%.2f GB/s of output)\n",
                    avx2 ? "base64 decode, AVX2" : "base64 decode, portable", dec.best,
                    double(content.size()) / dec.best / 1e6);
    }
    content.clear();
    content.shrink_to_fit();

    // ---- cache-hit preview ------------------------------------------------------------------
    const QByteArray jpeg = photoJpeg(QSize(3000, 2000), 90);
    TOrmStockDoc pic;
    pic.StockID = stock[0].ID;
    pic.FileName = "photo.jpg";
    pic.FileExt = ".jpg";
    pic.FileSize = jpeg.size();
    pic.CheckSum = CheckSumOf(jpeg.toStdString()).toStdString();
    pic.DocType = "Photo";
    if (!session.StockDocService->SaveDoc(pic, RawBlob{jpeg.toStdString()})) return 1;
    TGenStockForm form(nullptr, session);
    form.resize(1500, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.Reload();
    const int node = form.StockList().FindNode(stock[0].ID);
    form.vstStock->ClearSelectionNodes();
    form.vstStock->SelectNode(node);
    int row = -1;
    for (int r = 0; r < form.vstDocs->model()->rowCount(); ++r)
        if (static_cast<TOrmStockDoc*>(form.vstDocs->Record(form.vstDocs->NodeOfRow(r)))->FileName ==
            "photo.jpg")
            row = r;
    if (row < 0) return 1;
    const QPoint at = form.vstDocs->visualRect(form.vstDocs->model()->index(row, 0)).center();
    auto click = [&] {
        form.Image1->Clear();
        QTest::mouseClick(form.vstDocs->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        form.Image1->repaint();
    };
    click(); // the first click fetches it into the cache
    if (!form.Image1->HasPicture()) return 1;
    std::printf("JPEG %dx%d, %.2f MB; pane %dx%d:\n", 3000, 2000, double(jpeg.size()) / 1e6,
                form.Image1->width(), form.Image1->height());
    report("cache-hit click to painted preview", run(rounds, click));
    report("  of which decoding at the pane's size", run(rounds, [&] {
               QBuffer b;
               b.setData(jpeg);
               b.open(QIODevice::ReadOnly);
               QImageReader reader(&b, "jpg");
               reader.setScaledSize(reader.size().scaled(form.Image1->size(), Qt::KeepAspectRatio));
               if (reader.read().isNull()) std::exit(1);
           }));
    session.Disconnect();
    SetConfig(nullptr);
    return 0;
}
