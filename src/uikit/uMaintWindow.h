#pragma once
// A maintenance window of its own (bins, suppliers, users, the login log): a
// modal dialog opened maximised, with a menu bar, a tool bar of large buttons
// and a list view below them. When the window closes, the view saves its
// layouts, as a view on a tab page does when the main window closes.
#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QVBoxLayout;

namespace vantorly {

class TViewForm;

class TMaintWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int ToolButtonSize = 40;
    static constexpr int ToolImageSize = 32;

    explicit TMaintWindow(const QString& caption, QWidget* parent = nullptr);
    ~TMaintWindow() override;

    // A menu of the menu bar with these entries (null: a separator).
    QMenu* AddMenu(const QString& title, const char* objectName, const QList<QAction*>& actions);
    // Buttons of ToolBar1, 40 x 40 pixels with 32-pixel pictures and the
    // action's caption as the tool tip.
    void AddToolButtons(const QList<QAction*>& actions);
    // The view below the tool bar, filling the rest of the window.
    void SetView(TViewForm* view);
    TViewForm* View() const { return view_; }

    // Shows the window maximised and modal until it closes, then lets the
    // view save its layouts. Returns the modal result.
    int ExecMaximised();

    QMenuBar* MainMenu1 = nullptr;
    QToolBar* ToolBar1 = nullptr;

private:
    QVBoxLayout* layout_ = nullptr;
    TViewForm* view_ = nullptr;
};

} // namespace vantorly
