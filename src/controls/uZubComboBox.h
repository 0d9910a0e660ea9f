#pragma once
// The system's own combo box: an editable QComboBox that can restrict typing
// to prefixes of its list entries, with or without regard to letter case,
// and can force typed letters to upper or lower case. It drops its list down
// (as a completion popup, so typing goes on in the box) when typing starts.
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
#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <functional>

namespace vantorly {

enum TCaseSense { csCaseSensitive, csCaseInSensitive };
// The character-case choice of an edit box.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TZubComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TZubComboBox(QWidget* parent = nullptr);

    // Typed characters must keep the text before the caret a prefix of a list entry.
    bool FixedList = false;
    // Whether that comparison regards letter case (ASCII letters).
    TCaseSense FixedSense = csCaseSensitive;
    // Case forced on each accepted typed letter (ASCII letters), after the comparison.
    TEditCharCase FixedCase = ecNormal;

    // Runs before the rule on each typed character, as typed; setting it to
    // 0 discards the character.
    std::function<void(char32_t& key)> OnKeyPress;

    // The list drops down when typing starts (on by default).
    void SetAutoDropDown(bool on);
    bool AutoDropDown() const { return autoDropDown_; }

    // What of `typed` enters the box when it is typed into `text` with the
    // selection starting at `selStart`: the characters let through, case
    // converted.
    QString KeyPress(const QString& typed, const QString& text, int selStart) const;

private:
    // Whether some list entry begins with `candidate`.
    bool isPrefixOfEntry(const QString& candidate) const;

    bool autoDropDown_ = false;
};

// The edit part of TZubComboBox: typed text goes through the box's rule.
// Keys reach it also while the drop-down list is shown (the popup hands
// them to the edit's own handlers), so the rule is applied there.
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
