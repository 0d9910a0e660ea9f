#pragma once
// The "Bins" window: the storage bins that stock items name, added, edited
// and deleted with the bin dialog; active bins only or all of them.
#include "NameList.Main.h"

namespace vantorly {

class TBinsMain : public TNameListMain {
    Q_OBJECT
public:
    static TNameListTraits<TOrmBin> Traits();
    // Opens the window modally; when it closes, its layout is saved and it
    // is released. Returns the modal result.
    static int OpenWindow(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    explicit TBinsMain(QWidget* parent = nullptr, services::Session& session = services::TheSession());

    TNameList<TOrmBin>& Bins() { return *bins_; }

    TVirtualList* vstBin = nullptr;
    QMenu* pum_Bin = nullptr;

private:
    TNameList<TOrmBin>* bins_ = nullptr;
};

} // namespace vantorly
