#pragma once
// The system's own combo box: an editable QComboBox that can restrict typing
// to prefixes of its list entries, with or without regard to letter case,
// and can force typed letters to upper or lower case. It drops its list down
// when typing starts (a list of its own under the box, so typing goes on in
// the box) and highlights there the first entry that begins with the text.
//
// The rule works on typed characters only. Qt delivers typed text as the
// text of a key press (usually one character, sometimes several) or as the
// commit string of an input method; each character of it (a code point, so a
// surrogate pair is one character) is judged in turn against the text before
// the selection start (the caret when nothing is selected) followed by the
// characters of the same text already let through. Control characters (below
// code 32) always pass. Letters outside a-z/A-Z are compared as they are and
// never change case. Pasted text, text set by the program and what is left
// after deleting are not checked.
//
// Lists of a hundred thousand entries are expected (every model number in
// stock): a key costs a look through the entries from where the previous
// key's text was found, never a pass over every entry for the drop-down.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCompleter;
class QListView;

namespace vantorly {

enum TCaseSense { csCaseSensitive, csCaseInSensitive };
// The character-case choice of an edit box.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TZubComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZubComboBox(QWidget* parent = nullptr);
    ~TZubComboBox() override;

    // Typed characters must keep the text before the caret a prefix of a list entry.
    bool FixedList = false;
    // Whether that comparison regards letter case (ASCII letters).
    TCaseSense FixedSense = csCaseSensitive;
    // Case forced on each accepted typed letter (ASCII letters), after the comparison.
    TEditCharCase FixedCase = ecNormal;

    // Runs before the rule on each typed character, as typed; setting it to
    // 0 discards the character.
    std::function<void(char32_t& key)> OnKeyPress;

    // The list drops down when typing starts (on by default). Off, the box
    // completes typed text inline, as a plain editable combo box does.
    void SetAutoDropDown(bool on);
    bool AutoDropDown() const { return autoDropDown_; }

    // The list that drops down while typing: every entry of the box, the
    // first one that begins with the text (letter case ignored) current.
    QListView* DropDownList() const { return dropDown_; }

    // What of `typed` enters the box when it is typed into `text` with the
    // selection starting at `selStart`: the characters let through, case
    // converted.
    QString KeyPress(const QString& typed, const QString& text, int selStart) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Entries;

    // Whether some list entry begins with `candidate`.
    bool isPrefixOfEntry(const QString& candidate) const;

    void textEdited(const QString& text);
    void showDropDown();
    void hideDropDown();
    // The drop-down's current row, with (select) or without the selection.
    void setDropDownRow(const QModelIndex& index, bool select);
    // The row moved to in the drop-down shows in the box (no row: the typed text).
    void dropDownSelectionChanged();
    // A row of the drop-down taken: the box's current item, the list put away.
    void choose(const QModelIndex& index);
    bool dropDownKey(QKeyEvent* event);

    bool autoDropDown_ = false;
    QListView* dropDown_ = nullptr;
    // The combo box's own completer, in use while the list does not drop down.
    QPointer<QCompleter> inlineCompleter_;
    std::unique_ptr<Entries> entries_;
    QString typed_;           // the text as the user last edited it
    bool forwarding_ = false; // a key of the drop-down on its way to the box
    bool settingRow_ = false; // the drop-down's row set by the box, not the user
};

// The edit part of TZubComboBox: typed text goes through the box's rule.
// Keys reach it also while the drop-down list is shown (the list hands
// them to the box, which hands them to the edit), so the rule is applied there.
class TZubComboEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TZubComboEdit(TZubComboBox* box);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    int selectionStartOrCaret() const;
    TZubComboBox* box_;
};

} // namespace vantorly
