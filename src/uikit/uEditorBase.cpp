/*
 * Provides the common frame of the record dialogs: the OK and Cancel buttons, helpers that create
 * and label the fields, the lock on saving and the check for required fields. A dialog creates its
 * fields, puts them into a form layout and hands that to BuildFrame, which adds the button strip
 * and sets size and position. Showing the dialog compares the right its save needs with the
 * session's role and, if that is lacking, keeps OK disabled from then on. Free functions beside it
 * convert dates for the bindings and word the questions about records changed by someone else.
 */
#include "uEditorBase.h"

#include "uFontScale.h"

#include "uApplication.h"
#include "uResources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

namespace vantorly {

// Works to the whole second: a fraction in the value is not passed on, so filling a field and
// reading it back drops it.
QDateTime ToQDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

TDateTime FromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime(DateTimeParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0});
}

TEditorBase::TEditorBase(services::Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setModal(true);
    // The caption stays empty until SetMode gives it one.
    btn_Ok = new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Ok), QString(), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setFixedSize(90, 30);
    btn_Ok->setDefault(true);
    btn_Cancel =
        new QPushButton(Resources().il_MultiSize.icon(ImageIndex::Cancel), QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setFixedSize(90, 30);
    connect(btn_Ok, &QPushButton::clicked, this, [this] {
        // Checked here as well as through the disabled button, so a click signal that still gets
        // through does not save. Guarded keeps an exception of the save inside the slot.
        if (!saveLocked_) Guarded([this] { btn_OKClick(); });
    });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });
}

void TEditorBase::SetMode(const QString& okCaption) { btn_Ok->setText(okCaption); }
// The caption is the only record of the mode, so code that compares Mode() depends on the exact
// text given to SetMode.
QString TEditorBase::Mode() const { return btn_Ok->text(); }

void TEditorBase::btn_CancelClick() { done(mrCancel); }

void TEditorBase::showEvent(QShowEvent* event) {
    const TWriteRight right = SaveRight();
    // Checked on showing, when the dialog is fully constructed. Once saveLocked_ is set, showing
    // again skips this block, so the filter is installed only once.
    if (!saveLocked_ && !RoleAllows(session_, right)) {
        saveLocked_ = true;
        btn_Ok->setEnabled(false);
        btn_Ok->setToolTip(RoleRefusalText(right));
        // A dialog's own rule (OK with a row chosen) does not enable it again.
        btn_Ok->installEventFilter(this);
    }
    QDialog::showEvent(event);
}

bool TEditorBase::eventFilter(QObject* watched, QEvent* event) {
    // Disabling the button sends another EnabledChange, which comes back here with isEnabled()
    // false, so the nesting ends after one step.
    if (saveLocked_ && watched == btn_Ok && event->type() == QEvent::EnabledChange && btn_Ok->isEnabled())
        btn_Ok->setEnabled(false);
    return QDialog::eventFilter(watched, event);
}

void TEditorBase::FillPickList(QComboBox* box, const TRawUtf8DynArray& texts) {
    QStringList entries;
    entries.reserve(qsizetype(texts.size()));
    for (const std::string& t : texts)
        entries << QString::fromStdString(t);
    // Drops the current choice along with the old entries, so fill the lists before the bindings
    // show a record.
    box->clear();
    box->addItems(entries);
}

// Call it once, after the font is set: the size is scaled at this moment, and a widget takes only
// one top-level layout.
void TEditorBase::BuildFrame(QLayout* form, QSize size, int stripHeight) {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnl_Buttons"));
    strip->setFixedHeight(stripHeight);
    auto* buttons = new QHBoxLayout(strip);
    buttons->addStretch(1);
    // Adding the buttons to this layout makes the strip their parent; the stretches on both sides
    // keep the pair centred.
    buttons->addWidget(btn_Ok);
    buttons->addSpacing(12);
    buttons->addWidget(btn_Cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(form, 1);
    layout->addWidget(strip);

    // The designed size grows with the font and is the least the dialog
    // takes, except on a screen too small for it (a large scale factor):
    // there it takes the screen and the window can still be moved whole.
    QSize wanted = FontScaled(this, size);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A wanted size of 900 x 1200 on a screen with 1600 x 860 available becomes 900 x 860; each
    // direction is limited separately.
    if (screen) wanted = wanted.boundedTo(screen->availableGeometry().size());
    setMinimumSize(wanted);
    resize(wanted);
    // With 1920 x 1040 available from (0, 0) and a dialog of 400 x 300, the centres are (959, 519)
    // and (199, 149), so the corner goes to (760, 370).
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

// ---- form pieces ---------------------------------------------------------------------

void TEditorBase::UseDialogFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
}

QFormLayout* TEditorBase::NewColumn() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// Sets the caller's pointer and returns it too, so the call can stand inside AddRow. The dialog is
// the parent and deletes the field.
QLineEdit* TEditorBase::NewLine(QLineEdit*& edit, const char* name) {
    edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPlainTextEdit* TEditorBase::NewMemo(QPlainTextEdit*& memo, const char* name) {
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QString::fromLatin1(name));
    // Tab moves on to the next field instead of typing a tab character, which keeps the order of
    // SetTabOrderOf usable from the keyboard.
    memo->setTabChangesFocus(true);
    return memo;
}

QComboBox* TEditorBase::NewCombo(QComboBox*& box, const char* name, bool editable) {
    box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    // Otherwise Enter would add the typed text to the list as a new entry.
    if (editable) box->setInsertPolicy(QComboBox::NoInsert);
    // The columns give the boxes their width; sized to their contents, they
    // would measure every entry's text whenever their size is asked for.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QCheckBox* TEditorBase::NewActiveBox(QCheckBox*& box) {
    box = new QCheckBox(QStringLiteral("Active"), this);
    box->setObjectName(QStringLiteral("cbx_IsActive"));
    box->setLayoutDirection(Qt::RightToLeft); // the caption left of the box
    box->setChecked(true);
    return box;
}

QLabel* TEditorBase::AddRow(QFormLayout* form, const QString& caption, QWidget* field,
                            const char* labelName) {
    // Without a name of its own the label takes the field's name after the first underscore:
    // cbx_IsActive gives lbl_IsActive. The field must therefore have its object name already.
    auto* label = new QLabel(caption, this);
    label->setObjectName(labelName
                             ? QString::fromLatin1(labelName)
                             : QStringLiteral("lbl_") + field->objectName().section(QLatin1Char('_'), 1));
    label->setBuddy(field);
    if (qobject_cast<QPlainTextEdit*>(field)) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    form->addRow(label, field);
    return label;
}

void TEditorBase::SetTabOrderOf(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // A missing field is skipped without breaking the chain: a, null, b links a directly to b.
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

// ---- a record changed or deleted meanwhile ---------------------------------------------

TConflictChoice AskConflict(const QString& noun, const std::string& editedBy, const std::string& editedOn,
                            QWidget* parent) {
    const QString text = QStringLiteral("This %1 was changed by %2 at %3 after you opened it.")
                             .arg(noun, QString::fromStdString(editedBy), QString::fromStdString(editedOn));
    const std::vector<TChoice> choices{
        {QStringLiteral("Reload"),
         QStringLiteral("Show the record as it is stored now; what you typed is lost"),
         QStringLiteral("btn_Reload")},
        {QStringLiteral("Overwrite"), QStringLiteral("Save your version over the one stored now"),
         QStringLiteral("btn_Overwrite")},
        {QStringLiteral("Cancel"), QStringLiteral("Back to your changes; nothing is saved"),
         QStringLiteral("btn_Cancel")},
    };
    // The result is an index into `choices`, and both 2s point at Cancel, so reordering the
    // entries means changing these numbers and the cases with them. Any other answer counts as
    // Cancel.
    switch (AskChoice(text, choices, 2, 2, parent)) {
    case 0:
        return TConflictChoice::Reload;
    case 1:
        return TConflictChoice::Overwrite;
    default:
        return TConflictChoice::Cancel;
    }
}

QString DeletedMeanwhileText(const QString& noun) {
    return QStringLiteral("This %1 was deleted by another user.").arg(noun);
}

// ---- required fields -----------------------------------------------------------------

void TEditorBase::RequireText(QLineEdit* edit, const QString& message) {
    // The text is fetched when CheckRequired runs, not now. The field must live as long as the
    // dialog, since its pointer is kept.
    required_.push_back({edit, [edit] { return edit->text(); }, message});
}

void TEditorBase::RequireText(QComboBox* box, const QString& message) {
    required_.push_back({box, [box] { return box->currentText(); }, message});
}

// Goes through the fields in the order they were registered and stops at the first empty one, so
// the user sees one message at a time and lands in that field.
bool TEditorBase::CheckRequired() {
    for (const Required& r : required_) {
        if (!r.text().isEmpty()) continue;
        ShowMessage(r.message, this);
        r.box->setFocus();
        return false;
    }
    return true;
}

} // namespace vantorly
