#pragma once
// Every message box and question of the client goes through here, so texts
// and default buttons are the same everywhere and tests can answer them.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vantorly {

// A plain message with an OK button.
void ShowMessage(const QString& text, QWidget* parent = nullptr);
// A Yes/No question with No as the default, under the caller's caption (a
// delete question names what it deletes: "Delete Job"); true for Yes.
bool AskYesNo(const QString& caption, const QString& text, QWidget* parent = nullptr);
// Asks for a whole number from min to max, starting at value, under the
// caller's caption; nothing when the user cancels. A modal QInputDialog, so
// tests answer it as any dialog.
std::optional<int> AskInteger(const QString& caption, const QString& label, int value, int min, int max,
                              QWidget* parent = nullptr);
// A question whose answers are buttons of the caller's own, in the order
// given (caption, tool tip, object name); returns the index of the one
// pressed. `defaultIndex` is the default button; Escape and the window's
// close button answer `escapeIndex`. Always a real box (not answered by a
// responder): tests press its buttons by their object names.
struct TChoice {
    QString caption;
    QString toolTip;
    QString objectName;
};
int AskChoice(const QString& text, const std::vector<TChoice>& choices, int defaultIndex, int escapeIndex,
              QWidget* parent = nullptr);
// The error handler's box: the error text, the window stays open.
void ShowError(const QString& text, QWidget* parent = nullptr);

// Tests install a responder that sees every box instead of showing it:
// kind is "message", "question" or "error", caption the box's title; for
// questions the return value is the answer (ignored otherwise). Passing an
// empty function restores the boxes.
using MessageResponder =
    std::function<bool(const QString& kind, const QString& text, const QString& caption)>;
void SetMessageResponder(MessageResponder responder);

} // namespace vantorly
