#include "uMaintWindow.h"

#include "ViewForm.h"
#include "uActions.h"
#include "uApplication.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorly {

TMaintWindow::TMaintWindow(const QString& caption, QWidget* parent) : QDialog(parent) {
    // A plain border with the system menu and the close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    setModal(true);
    setSizeGripEnabled(false);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout_->setMenuBar(MainMenu1);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(ToolImageSize, ToolImageSize));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    layout_->addWidget(ToolBar1);
}

TMaintWindow::~TMaintWindow() = default;

namespace {

// The letter after '&' in a menu title, upper-cased; null without one.
QChar mnemonicOf(const QString& title) {
    const int at = title.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < title.size() ? title.at(at + 1).toUpper() : QChar();
}

} // namespace

QMenu* TMaintWindow::AddMenu(const QString& title, const char* objectName, const QList<QAction*>& actions) {
    // A title without a mnemonic gets its first letter that no other menu of
    // the bar uses, so that Alt and a letter open every menu.
    QString shown = title;
    if (mnemonicOf(title).isNull()) {
        QList<QChar> used;
        for (const QAction* a : MainMenu1->actions())
            if (const QChar c = mnemonicOf(a->text()); !c.isNull()) used.push_back(c);
        for (int i = 0; i < title.size(); ++i)
            if (title.at(i).isLetter() && !used.contains(title.at(i).toUpper())) {
                shown.insert(i, QLatin1Char('&'));
                break;
            }
    }
    QMenu* menu = MainMenu1->addMenu(shown);
    menu->setObjectName(QString::fromLatin1(objectName));
    for (QAction* a : actions) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
        // An entry the role keeps disabled says why (LockAction).
        if (IsLockedAction(a)) menu->setToolTipsVisible(true);
    }
    return menu;
}

void TMaintWindow::AddToolButtons(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        ToolBar1->addAction(a);
        if (QWidget* button = ToolBar1->widgetForAction(a)) {
            button->setFixedSize(ToolButtonSize, ToolButtonSize);
            // Keeps what follows the first underscore of the action's name: act_New_Item gives
            // tb_New_Item.
            button->setObjectName(QStringLiteral("tb_") + a->objectName().section(QLatin1Char('_'), 1));
        }
    }
}

void TMaintWindow::SetView(TViewForm* view) {
    view_ = view;
    // From here the window owns the view and deletes it with its other children.
    view->setParent(this);
    // Stretch 1 against the tool bar's 0 gives the view all spare height.
    layout_->addWidget(view, 1);
    // In a dialog, Return would press the first push button of the view
    // (the filter strip's "Clear") from anywhere in the window.
    for (QPushButton* b : view->findChildren<QPushButton*>()) {
        // Reaches buttons at any depth, but only those that exist when SetView is called.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

int TMaintWindow::ExecMaximised() {
    // The whole work area also where no window manager maximises it.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    const int result = exec();
    // Runs however the window was closed, while the view is still alive as a child of this dialog.
    if (view_) Guarded([this] { view_->SaveLayouts(); });
    return result;
}

} // namespace vantorly
