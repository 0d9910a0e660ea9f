/*
 * Joins a line edit and a browse button into one widget whose only state is the text of the edit.
 * Typing and browsing both end in that text, and nothing here checks that the path exists.
 */
#include "uFileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace vantorly {

TFileNameEdit::TFileNameEdit(QWidget* parent) : QWidget(parent) {
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edt_FileName"));
    btn_Browse = new QToolButton(this);
    btn_Browse->setObjectName(QStringLiteral("btn_Browse"));
    btn_Browse->setText(QStringLiteral("..."));
    btn_Browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btn_Browse->setToolTip(QStringLiteral("Choose a file"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit, 1);
    layout->addWidget(btn_Browse);
    // Focus given to the widget as a whole, by a form or a label's buddy, lands in the edit.
    setFocusProxy(edit);
    connect(btn_Browse, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFileNameEdit::FileName() const { return edit->text(); }

void TFileNameEdit::SetFileName(const QString& path) { edit->setText(path); }

void TFileNameEdit::Browse() {
    // Starts in the folder of the path typed so far.
    const QString start = FileName().isEmpty() ? QString() : QFileInfo(FileName()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), start);
    // A cancelled dialog returns an empty string, and the path already in the box is then kept.
    if (!chosen.isEmpty()) SetFileName(chosen);
}

} // namespace vantorly
