#include "uViewBase.h"

#include "uApplication.h"
#include "uFilterStrip.h"
#include "uListPane.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantorly {

TViewBase::TViewBase(QWidget* parent) : TViewForm(parent) {}
TViewBase::~TViewBase() = default;

void TViewBase::BuildFrame(QWidget* content, const QList<int>& panelWidths, bool withFilter) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (withFilter) {
        pnl_Filter = new TFilterStrip(this);
        layout->addWidget(pnl_Filter);
        connect(pnl_Filter->edt_Filter, &QLineEdit::textChanged, this,
                [this] { Guarded([this] { edt_FilterChange(); }); });
        connect(pnl_Filter->btn_FilterClear, &QPushButton::clicked, this,
                [this] { Guarded([this] { btn_FilterClearClick(); }); });
    }
    layout->addWidget(content, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int count = panelWidths.isEmpty() ? 1 : int(panelWidths.size());
    for (int i = 0; i < count; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        if (panelWidths.isEmpty())
            StatusBar1->addWidget(panel, 1);
        else {
            panel->setFixedWidth(panelWidths[i]);
            StatusBar1->addWidget(panel);
        }
        panels_.push_back(panel);
    }
    layout->addWidget(StatusBar1);
}

void TViewBase::AddList(TListPaneBase& list, bool mainList) {
    lists_.push_back(&list);
    if (mainList) mainList_ = &list;
    list.LoadLayout();
}

void TViewBase::Reload() {
    TWaitCursor wait;
    PrepareReload();
    for (TListPaneBase* list : lists_)
        list->Empty();
    try {
        FetchAll();
    } catch (...) {
        ShowFetched();
        throw;
    }
    ShowFetched();
}

void TViewBase::SaveLayouts() {
    for (TListPaneBase* list : lists_)
        list->SaveLayout();
}

void TViewBase::ApplyFilter(const std::string& upperText) {
    if (mainList_) mainList_->ApplyFilter(upperText);
}

void TViewBase::edt_FilterChange() {
    if (pnl_Filter) ApplyFilter(pnl_Filter->FilterText());
}

void TViewBase::btn_FilterClearClick() {
    if (!pnl_Filter) return;
    if (pnl_Filter->edt_Filter->text().isEmpty())
        edt_FilterChange();
    else
        pnl_Filter->edt_Filter->setText(QString()); // runs edt_FilterChange itself
}

void TViewBase::SetPanel(int panel, const QString& text) {
    if (panel >= 0 && panel < int(panels_.size())) panels_[std::size_t(panel)]->setText(text);
}

QWidget* TViewBase::AddListTab(QTabWidget* tabs, const char* objectName, const QString& caption,
                               QWidget* list, QWidget* side) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list, 1);
    if (side) layout->addWidget(side);
    tabs->addTab(page, caption);
    return page;
}

void TViewBase::SetPopup(TListPaneBase& list, TListPopup popup) {
    QMenu* menu = popup.menu;
    const bool shared = popup.sharedActions;
    popups_.push_back({&list, std::move(popup), {}});
    list.onPopup = [this, &list](const QPoint& pos) { ShowPopup(list, pos); };
    if (shared)
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            for (Popup& p : popups_)
                if (p.popup.menu == menu) {
                    for (const QPointer<QAction>& a : p.disabled)
                        if (a) a->setEnabled(true);
                    p.disabled.clear();
                }
        });
}

void TViewBase::ShowPopup(const TListPaneBase& list, const QPoint& globalPos) {
    for (Popup& p : popups_) {
        if (p.list != &list) continue;
        const QList<QAction*> entries = p.popup.menu->actions();
        std::vector<QAction*> enabledBefore;
        for (QAction* a : entries)
            if (a->isEnabled()) enabledBefore.push_back(a);
        EnableRecordActions(p.popup.actions, list.SelectedCount());
        if (p.popup.prepare) p.popup.prepare();
        if (p.popup.sharedActions)
            for (QAction* a : enabledBefore)
                if (!a->isEnabled()) p.disabled.emplace_back(a);
        p.popup.menu->popup(globalPos);
        return;
    }
}

QString TViewBase::PanelText(int panel) const {
    return panel >= 0 && panel < int(panels_.size()) ? panels_[std::size_t(panel)]->text() : QString();
}

} // namespace vantorly
