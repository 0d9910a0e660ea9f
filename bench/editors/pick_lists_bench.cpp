// Times pick lists of many entries in the editors, against the reference
// server filled with bulk data (N general stock items, each with its own
// model number, in 40 categories):
// - the restricted combo box alone with N entries: keystrokes with the list
//   dropping down (free text, as the batch dialog has it) and with typing
//   restricted to prefixes (letter case regarded and ignored);
// - the Model batch dialog: opening it (fetch and fill to the shown dialog)
//   and keystrokes in its box (a listed model, a new value, Backspace); the
//   Category batch dialog the same, for comparison;
// - the general stock editor: opening it for a new item and for an edit
//   (its five pick lists fetched and filled, to the shown dialog), its fetch
//   calls alone, and keystrokes in its Model box.
// Each keystroke is timed up to the painted box and drop-down list.
//   pick_lists_bench [N [box]]   (N entries, default 100000; box: the box alone, no server)
#include "ProcessTuning.h"
#include "Stock.Batch.h"
#include "Stock.Gen.AddEditDelete.h"
#include "ViewBenchSupport.h"
#include "uConfig.h"
#include "uZubComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vantorly;
using namespace vantorly::bench;

namespace {

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Everything the keystroke left to do, then the box and its shown list painted.
void settle(QComboBox* box) {
    QApplication::processEvents();
    box->repaint();
    if (auto* zub = qobject_cast<TZubComboBox*>(box))
        if (QAbstractItemView* list = zub->DropDownList(); list->isVisible()) list->viewport()->repaint();
}

// Milliseconds of each key typed into the box's edit ('\b' is Backspace).
std::vector<double> typeTimed(QComboBox* box, const QString& keys) {
    std::vector<double> times;
    for (QChar c : keys) {
        QElapsedTimer t;
        t.start();
        if (c == u'\b')
            QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        else
            QTest::keyClicks(box->lineEdit(), QString(c));
        settle(box);
        times.push_back(msSince(t));
    }
    return times;
}

struct Keys {
    std::vector<double> all;
    void add(const std::vector<double>& v) { all.insert(all.end(), v.begin(), v.end()); }
};

void report(const char* what, const std::vector<double>& v) {
    if (v.empty()) return;
    std::printf("  %-58s median %7.2f ms, worst %7.2f ms (%zu keys)\n", what, median(v),
                *std::max_element(v.begin(), v.end()), v.size());
}

// Typing into a box: a listed value from the start, Backspace back over part
// of it, then a value the list does not hold, and Backspace to empty.
void typeTheRounds(TZubComboBox* box, const QString& listed, const char* name) {
    box->lineEdit()->selectAll();
    const std::vector<double> first = typeTimed(box, listed.left(1));
    const std::vector<double> rest = typeTimed(box, listed.mid(1));
    const QAbstractItemView* list = box->DropDownList();
    const bool shown = list->isVisible();
    const QString current = list->currentIndex().isValid() ? list->currentIndex().data().toString() : "";
    const std::vector<double> back = typeTimed(box, QString(4, u'\b'));
    box->lineEdit()->selectAll();
    const std::vector<double> fresh = typeTimed(box, QStringLiteral("New value 7"));
    const std::vector<double> empty = typeTimed(box, QString(11, u'\b'));
    std::printf("%s (%d entries; after typing \"%s\" the list is %s, at \"%s\"):\n", name, box->count(),
                qPrintable(listed), shown ? "shown" : "not shown", qPrintable(current));
    report("first key (the list drops down)", first);
    report(qPrintable(QStringLiteral("the rest of \"%1\"").arg(listed)), rest);
    report("Backspace", back);
    report("\"New value 7\" (in no entry)", fresh);
    report("Backspace to empty", empty);
    Keys all;
    for (const auto* v : {&first, &rest, &back, &fresh, &empty})
        all.add(*v);
    report("every key", all.all);
    box->DropDownList()->hide();
}

// Runs `action` on the next modal dialog once it is shown, then closes it.
void onNextModal(const std::function<void(QDialog*)>& action) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, action] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            action(d);
            if (d->isVisible()) d->reject();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(1, qApp, [poll] {
            if (*poll) (*poll)();
        });
    };
    QTimer::singleShot(0, qApp, [poll] {
        if (*poll) (*poll)();
    });
}

// Milliseconds from the call of `open` to its dialog shown and painted; the
// dialog is handed to `inside` (if any) before it is closed.
double timedOpen(const std::function<void()>& open, const std::function<void(QDialog*)>& inside = {}) {
    QElapsedTimer t;
    double shown = 0;
    onNextModal([&](QDialog* d) {
        QApplication::processEvents();
        d->repaint();
        shown = msSince(t);
        if (inside) inside(d);
    });
    t.start();
    open();
    return shown;
}

void boxAlone(int n) {
    QWidget window;
    auto* box = new TZubComboBox(&window);
    (new QVBoxLayout(&window))->addWidget(box);
    QStringList entries;
    entries.reserve(n);
    for (int i = 0; i < n; ++i)
        entries << QStringLiteral("BLK-%1").arg(100000 + i);
    QElapsedTimer t;
    t.start();
    box->addItems(entries);
    std::printf("restricted box alone: %d entries added in %.1f ms\n", n, msSince(t));
    box->setCurrentIndex(-1);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not exposed\n");
    box->setFocus();
    typeTheRounds(box, QStringLiteral("BLK-1234"), "restricted box alone, free text");

    for (TCaseSense sense : {csCaseSensitive, csCaseInSensitive}) {
        box->FixedList = true;
        box->FixedSense = sense;
        box->setEditText(QString());
        std::vector<double> keys = typeTimed(box, QStringLiteral("BLK-1234z"));
        // A key on text that is no longer a prefix (set by the program): every entry compared.
        box->setEditText(QStringLiteral("X"));
        const std::vector<double> none = typeTimed(box, QStringLiteral("yyy"));
        keys.insert(keys.end(), none.begin(), none.end());
        std::printf("restricted box alone, FixedList, %s (typed \"%s\"):\n",
                    sense == csCaseSensitive ? "case sensitive" : "case insensitive",
                    qPrintable(box->lineEdit()->text()));
        report("every key", keys);
        box->DropDownList()->hide();
    }
}

} // namespace

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv); // as the program runs
    process::KeepLargeBuffersOutOfTheHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    TConfig config(dir.path() + "/", "Config.json");
    SetConfig(&config);

    boxAlone(n);
    if (argc > 2 && QByteArray(argv[2]) == "box") return 0;

    QProcess server;
    double seedingSeconds = 0;
    const int port = startBulkServer(server, dir.path() + "/bulk.sqlite", n, seedingSeconds);
    if (port == 0) return 1;
    std::printf("server seeded with %d stock items in %.1f s\n", n, seedingSeconds);
    {
        services::Session session(services::Endpoint{"127.0.0.1", port});
        if (!logInAsAdmin(session)) return 1;
        TOrmStockObjArray items;
        session.StockService->ListStock({ssActive}, stGeneral, items);
        if (items.empty()) return 1;
        TIDDynArray ids;
        for (std::size_t i = 0; i < 3; ++i)
            ids.push_back(items[i].ID);

        for (const auto& [field, caption, listed] :
             {std::tuple{"ModelNo", "Model", QStringLiteral("BLK-1234")},
              std::tuple{"Category", "Category", QStringLiteral("Bulk category 3")}}) {
            std::vector<double> opens;
            int entries = 0;
            for (int round = 0; round < 3; ++round)
                opens.push_back(timedOpen(
                    [&] {
                        TBatch_Stock_Combo::Execute(field, ids, "", caption,
                                                    QStringLiteral("%1 Batch Edit").arg(caption), nullptr,
                                                    session);
                    },
                    [&](QDialog* d) {
                        auto* box = static_cast<TBatch_Stock_Combo*>(d)->cb_Combo;
                        entries = box->count();
                        if (round == 0)
                            typeTheRounds(box, listed,
                                          qPrintable(QStringLiteral("%1 batch box").arg(caption)));
                    }));
            std::printf("%s batch dialog opened (%d entries): median of 3 %.0f ms, first %.0f ms\n", caption,
                        entries, median(opens), opens[0]);
        }

        std::vector<double> adds, edits, modelKeys;
        for (int round = 0; round < 3; ++round) {
            adds.push_back(timedOpen([&] { Tfrm_GenStock_AddEditDelete::Add(nullptr, session); },
                                     [&](QDialog* d) {
                                         if (round > 0) return;
                                         // The editor's own Model box (a plain one, completing inline).
                                         auto* model = static_cast<TStock_AddEditDelete*>(d)->cb_Model;
                                         model->setFocus();
                                         modelKeys = typeTimed(model, QStringLiteral("BLK-1234\b\b\bNew"));
                                     }));
            TOrmStock stock = items[std::size_t(round) * 7];
            edits.push_back(timedOpen([&] { Tfrm_GenStock_AddEditDelete::Edit(stock, nullptr, session); }));
        }
        std::printf("general stock editor opened: new item median of 3 %.0f ms (first %.0f ms), edit median "
                    "of 3 %.0f ms (first %.0f ms)\n",
                    median(adds), adds[0], median(edits), edits[0]);
        report("a key in its Model box (\"BLK-1234\", Backspace, \"New\")", modelKeys);
        {
            std::vector<double> fetches;
            std::size_t models = 0;
            for (int round = 0; round < 3; ++round) {
                QElapsedTimer t;
                t.start();
                TRawUtf8DynArray a, b, c, d, e;
                session.StockService->FetchCategories(a);
                session.StockService->FetchManfacturers(b);
                session.StockService->FetchModelNos(c);
                session.BinService->FetchBinNames(d);
                session.SupplierService->FetchSupplierNames(e);
                fetches.push_back(msSince(t));
                models = c.size();
            }
            std::printf("  its five fetch calls alone (%zu model numbers): median of 3 %.0f ms\n", models,
                        median(fetches));
        }
        session.Disconnect();
    }
    server.terminate();
    server.waitForFinished(10000);
    SetConfig(nullptr);
    return 0;
}
