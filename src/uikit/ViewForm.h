#pragma once
// What every view hosted on a tab page of the main window offers it.
#include "Vantorly.Types.h"

#include <QWidget>

#include <functional>

namespace vantorly {

// A record one view asks the main window to show on the tab page that lists
// it (the job or the site a stock move names).
struct TShowRecordRequest {
    enum class Kind { Job, Site };
    Kind kind = Kind::Job;
    TID id = 0;
};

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
    // Selects this record in the view's main list among the rows of its last
    // reload (the filter emptied when it hides it); false when it is not
    // listed.
    virtual bool ShowRecord(TID) { return false; }

    // Set by the main window: shows a record on the tab page that lists it.
    std::function<void(const TShowRecordRequest&)> onShowRecord;
};

} // namespace vantorly
