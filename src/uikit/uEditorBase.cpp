/*
 * Converts between TDateTime and QDateTime and builds the common frame of the editor dialogs. The
 * constructor creates and connects the two buttons, but they are placed only when BuildFrame is
 * called with the form's layout.
 */
#include "uEditorBase.h"

#include "uApplication.h"
#include "uResources.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantorly {

QDateTime ToQDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// Expects a valid value: the parts of a null QDateTime are not a real date, with year 0 and hour
// -1.
TDateTime FromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime(DateTimeParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0});
}

TEditorBase::TEditorBase(services::Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setModal(true);
    btn_Ok = new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Ok), QString(), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setFixedSize(90, 30);
    btn_Ok->setDefault(true);
    btn_Cancel =
        new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Cancel), QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setFixedSize(90, 30);
    // The virtual btn_OKClick is looked up at the click, when the derived dialog is complete, and
    // Guarded wraps whatever it does.
    connect(btn_Ok, &QPushButton::clicked, this, [this] { Guarded([this] { btn_OKClick(); }); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });
}

void TEditorBase::SetMode(const QString& okCaption) { btn_Ok->setText(okCaption); }
QString TEditorBase::Mode() const { return btn_Ok->text(); }

// Must not call reject(), which is overridden to call this method and would recurse.
void TEditorBase::btn_CancelClick() { done(mrCancel); }

void TEditorBase::BuildFrame(QLayout* form, QSize size, int stripHeight) {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnl_Buttons"));
    strip->setFixedHeight(stripHeight);
    auto* buttons = new QHBoxLayout(strip);
    buttons->addStretch(1);
    buttons->addWidget(btn_Ok);
    buttons->addSpacing(12);
    buttons->addWidget(btn_Cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(form, 1);
    layout->addWidget(strip);

    // The size has to be set before the move, which uses it: a 400 x 300 dialog has its centre at
    // (199, 149), so a screen centre of (959, 519) puts the corner at (760, 370).
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vantorly
