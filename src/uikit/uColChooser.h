#pragma once
// The column chooser: opened by a right click on a column header, it lists
// every column of the list with a check mark for its visibility.
#include <QColor>
#include <QDialog>
#include <QPoint>

#include <vector>

class QListWidget;
class QPalette;
class QPushButton;

namespace vantorly {

class TVirtualList;

class TColChooser : public QDialog {
    Q_OBJECT
public:
    static constexpr int DialogWidth = 267;
    static constexpr int DialogHeight = 311;
    // The least contrast ratio of a check box's outline against the list.
    static constexpr double IndicatorContrast = 3.0;
    // The outline colour of the check boxes in a list of this palette.
    static QColor IndicatorOutline(const QPalette& palette);

    // Shows the chooser under the clicked column, modally; an OK has changed
    // the columns by the time it returns. Returns the modal result.
    static int Execute(TVirtualList* list, int column);
    // Where Execute puts the dialog's top-left corner, in screen coordinates.
    static QPoint Placement(TVirtualList* list, int column);

    TColChooser(TVirtualList* list, int column, QWidget* parent = nullptr);

    void FormShow();
    void sbtn_SelectAllClick();
    void sbtn_SelectNoneClick();
    void sbtn_SelectInvertClick();
    void btn_OkClick();
    void btn_CancelClick();

protected:
    // Escape answers like "Cancel".
    void reject() override { btn_CancelClick(); }
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        int index;
        QString text;
        bool visible;
    };

    TVirtualList* list_;
    int column_;
    std::vector<Entry> entries_;
    QListWidget* CheckListBox1 = nullptr;
};

} // namespace vantorly
