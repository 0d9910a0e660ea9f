/*
 * Builds the filter bar in code and supplies its text in upper case; no signals are connected
 * here.
 */
#include "uFilterStrip.h"

#include "Display.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vantorly {

TFilterStrip::TFilterStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnl_Filter"));
    setFixedHeight(StripHeight);
    // A plain child widget does not paint its own background, so without this the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark)); // the button-shadow colour
    setPalette(p);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* label = new QLabel(QStringLiteral("Filter"), this);
    label->setObjectName(QStringLiteral("lbl_Filter"));
    edt_Filter = new QLineEdit(this);
    edt_Filter->setObjectName(QStringLiteral("edt_Filter"));
    edt_Filter->setMinimumWidth(300);
    btn_FilterClear = new QPushButton(QStringLiteral("Clear"), this);
    btn_FilterClear->setObjectName(QStringLiteral("btn_FilterClear"));
    label->setBuddy(edt_Filter);
    layout->addWidget(label);
    layout->addWidget(edt_Filter);
    layout->addWidget(btn_FilterClear);
    layout->addStretch(1);
}

// Nothing is trimmed, so blanks typed around a word stay part of the filter.
std::string TFilterStrip::FilterText() const { return AsciiUpper(edt_Filter->text().toStdString()); }

} // namespace vantorly
