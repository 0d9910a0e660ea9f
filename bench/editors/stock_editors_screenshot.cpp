// Grabs the general and the serialised stock dialog in add and in edit mode
// with the reference server's demo data:  stock_editors_screenshot OUTDIR
// The general item edited has a fractional level, a unit of its own and an
// inactive supplier (shown as not in the list); the edit shots are taken
// with the focus in the sale price box, so it shows its edit text.
#include "ScreenshotSupport.h"
#include "ServerProcess.h"
#include "TestSession.h"
#include "Stock.Gen.AddEditDelete.h"
#include "Stock.Ser.AddEditDelete.h"
#include "TestEnvironment.h"
#include "Users.Login.h"
#include "uApplication.h"
#include "uCurrencyEdit.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vantorly;

namespace {
const TOrmStock* byModel(const TOrmStockObjArray& all, const char* model) {
    for (const TOrmStock& s : all)
        if (s.ModelNo == model) return &s;
    return nullptr;
}
} // namespace

int main(int argc, char** argv) {
    testing::ScreenshotRun run(argc, argv, "stock_editors_screenshot", testing::ScreenshotRun::Server,
                               VANTORLY_SERVER_BIN_DEFAULT);
    if (run.status() != 0) return run.status();
    const QString out = run.out();
    services::Session session(services::Endpoint{"127.0.0.1", run.server().port()});
    if (!testing::SignIn(session)) return 1;
    TOrmStockObjArray general, serial;
    session.StockService->ListStock(TStockStatusSet::all(), stGeneral, general);
    session.StockService->ListStock(TStockStatusSet::all(), stSerialized, serial);
    const TOrmStock* ipa = byModel(general, "IPA-1L");
    const TOrmStock* laptop = byModel(serial, "X1-C10");
    if (!ipa || !laptop) return 1;
    TOrmStock gen = *ipa, ser = *laptop;
    auto focusPrice = [](QWidget* w) {
        if (auto* d = qobject_cast<TStock_AddEditDelete*>(w)) d->jce_SalePrice->setFocus();
    };

    testing::GrabNextModal(out + "/gen-add.png");
    Tfrm_GenStock_AddEditDelete::Add(nullptr, session);
    testing::GrabNextModal(out + "/gen-edit.png", focusPrice);
    Tfrm_GenStock_AddEditDelete::Edit(gen, nullptr, session);
    testing::GrabNextModal(out + "/ser-add.png");
    Tfrm_SerStock_AddEditDelete::Add(nullptr, session);
    testing::GrabNextModal(out + "/ser-edit.png", focusPrice);
    Tfrm_SerStock_AddEditDelete::Edit(ser, nullptr, session);

    session.Disconnect();
    return 0;
}
