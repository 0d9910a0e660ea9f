#pragma once
// The strip above a view's main list: the label "Filter", the text box
// edt_Filter and the button btn_FilterClear "Clear". The view wires the
// handlers edt_FilterChange and btn_FilterClearClick to them.
#include <QWidget>

#include <string>

class QLineEdit;
class QPushButton;

namespace vantorly {

class TFilterStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int StripHeight = 41;

    explicit TFilterStrip(QWidget* parent = nullptr);

    QLineEdit* edt_Filter = nullptr;
    QPushButton* btn_FilterClear = nullptr;

    // The filter text as the lists compare it: ASCII letters upper-cased,
    // every other byte (UTF-8 sequences included) as it is.
    std::string FilterText() const;
};

} // namespace vantorly
