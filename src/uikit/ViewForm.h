#pragma once
// What every view hosted on a tab page of the main window offers it.
#include "Vantorly.Types.h"

#include <QWidget>

namespace vantorly {

class TViewForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Reload the view's data from the server (the refresh of the main window).
    virtual void Reload() = 0;
    // Show-hidden filters; a view reloads only when its value changed.
    virtual void SetJobStatusSet(TJobStatusSet) {}
    virtual void SetStockStatusSet(TStockStatusSet) {}
    virtual void SetShowInactive(bool) {}
    // Width of the document list (stock views).
    virtual void SetDocListWidth(int) {}
    // Teardown at main-window close: save (or delete) the layouts. Called
    // explicitly before the view is destroyed, never from a destructor; a
    // failed save shows its error and closing goes on.
    virtual void SaveLayouts() = 0;
};

} // namespace vantorly
