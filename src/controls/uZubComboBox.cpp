/*
 * Filters typed text on its way into the line edit of an editable combo box. The edit part catches
 * key presses and input method commits, asks the box's KeyPress what may enter, and leaves the
 * insertion itself to QLineEdit. KeyPress changes nothing in the box; it only works out the text
 * from the entries, the rule fields and the hook. With neither FixedList nor OnKeyPress set,
 * events go to QLineEdit as they came.
 */
#include "uZubComboBox.h"

#include <QCompleter>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

namespace vantorly {

namespace {

QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    return s;
}

char32_t withCase(char32_t key, TEditCharCase charCase) {
    if (charCase == ecUpperCase && key >= U'a' && key <= U'z') return key - (U'a' - U'A');
    if (charCase == ecLowerCase && key >= U'A' && key <= U'Z') return key + (U'a' - U'A');
    return key;
}

QString textOf(char32_t key) { return QString::fromUcs4(&key, 1); }

} // namespace

TZubComboBox::TZubComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setLineEdit(new TZubComboEdit(this));
    // Typed text is a value, not a new list entry.
    setInsertPolicy(QComboBox::NoInsert);
    // Comes after the edit is in place: the completer whose mode it sets belongs to the line edit,
    // and without one there is nothing to set.
    SetAutoDropDown(true);
}

void TZubComboBox::SetAutoDropDown(bool on) {
    autoDropDown_ = on;
    // A completion popup that lists every entry is the dropped-down list that
    // leaves the keys with the edit; QComboBox's own popup would take them.
    if (QCompleter* c = completer())
        c->setCompletionMode(on ? QCompleter::UnfilteredPopupCompletion : QCompleter::InlineCompletion);
}

bool TZubComboBox::isPrefixOfEntry(const QString& candidate) const {
    const bool sensitive = FixedSense == csCaseSensitive;
    const QString wanted = sensitive ? candidate : asciiUpper(candidate);
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if ((sensitive ? entry : asciiUpper(entry)).startsWith(wanted)) return true;
    }
    // A box without entries ends here for any candidate, so with FixedList set no character from
    // code 32 up gets in.
    return false;
}

// Example: entry "Bolt", FixedList, csCaseInSensitive and ecUpperCase, "bxo" typed into an empty
// box. The b matches and becomes B, "Bx" matches nothing and the x is dropped, "Bo" matches and
// the o becomes O, so "BO" is returned.
QString TZubComboBox::KeyPress(const QString& typed, const QString& text, int selStart) const {
    const QString before = text.left(std::clamp<qsizetype>(selStart, 0, text.size()));
    QString entered;
    for (qsizetype i = 0; i < typed.size();) {
        char32_t key = typed[i].unicode();
        if (typed[i].isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            key = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        // The hook may also replace the character; the comparison below then sees the replacement.
        if (OnKeyPress) OnKeyPress(key);
        if (key == 0) continue;
        // Backspace arrives as a control character, so it passes here and still reaches QLineEdit
        // as an unchanged key.
        if (FixedList && key >= 32) {
            // The search uses the character as typed; the case comes after.
            const bool found = isPrefixOfEntry(before + entered + textOf(key));
            key = withCase(key, FixedCase);
            if (!found) continue;
        }
        entered += textOf(key);
    }
    return entered;
}

// ---- the edit part -----------------------------------------------------------------

TZubComboEdit::TZubComboEdit(TZubComboBox* box) : QLineEdit(box), box_(box) {}

int TZubComboEdit::selectionStartOrCaret() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TZubComboEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.isEmpty() || (!box_->FixedList && !box_->OnKeyPress)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString entered = box_->KeyPress(typed, text(), selectionStartOrCaret());
    if (entered == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (entered.isEmpty()) { // every character discarded: the key did its work
        // Accepted, because an ignored key event would travel on to the combo box as the parent
        // widget.
        event->accept();
        return;
    }
    // The text of a QKeyEvent cannot be changed, so a copy carries the filtered text with the same
    // key, modifiers and native codes.
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), entered, event->isAutoRepeat(),
                      quint16(event->count()));
    QLineEdit::keyPressEvent(&changed);
    // Qt looks at the event it sent, not at the copy, so the outcome is carried back.
    event->setAccepted(changed.isAccepted());
}

void TZubComboEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString typed = event->commitString();
    if (typed.isEmpty() || (!box_->FixedList && !box_->OnKeyPress)) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Sent on even when the whole commit was filtered out: the event also carries the preedit text
    // and attributes, which the edit needs to keep the composition up to date.
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    changed.setCommitString(box_->KeyPress(typed, text(), selectionStartOrCaret()), event->replacementStart(),
                            event->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

} // namespace vantorly
