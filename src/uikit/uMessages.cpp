/*
 * Shows modal messages and questions and returns the user's answer. A responder, once set, takes
 * the place of the box in ShowMessage, AskYesNo and ShowError, getting a kind, the text and the
 * caption; AskChoice and AskInteger open their dialogs regardless.
 */
#include "uMessages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vantorly {

namespace {
// Built on the first call, so it can be used even during static initialisation.
MessageResponder& responder() {
    static MessageResponder r;
    return r;
}

QWidget* parentOr(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }
} // namespace

// Replaces the earlier responder; one that tests false brings the boxes back.
void SetMessageResponder(MessageResponder r) { responder() = std::move(r); }

void ShowMessage(const QString& text, QWidget* parent) {
    if (responder()) {
        responder()("message", text, QApplication::applicationName());
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    parentOr(parent));
    box.exec();
}

bool AskYesNo(const QString& caption, const QString& text, QWidget* parent) {
    if (responder()) return responder()("question", text, caption);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parentOr(parent));
    // Return therefore answers No, and only a click on Yes or its key gives true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int AskChoice(const QString& text, const std::vector<TChoice>& choices, int defaultIndex, int escapeIndex,
              QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::NoButton,
                    parentOr(parent));
    box.setObjectName(QStringLiteral("dlg_AskChoice"));
    std::vector<QPushButton*> buttons;
    for (const TChoice& c : choices) {
        QPushButton* b = box.addButton(c.caption, QMessageBox::ActionRole);
        b->setObjectName(c.objectName);
        b->setToolTip(c.toolTip);
        buttons.push_back(b);
    }
    auto at = [&](int i) {
        // An index outside the choices, such as -1, gives null, and that button role is then not
        // set.
        return i >= 0 && std::size_t(i) < buttons.size() ? buttons[std::size_t(i)] : nullptr;
    };
    if (QPushButton* b = at(defaultIndex)) box.setDefaultButton(b);
    if (QPushButton* b = at(escapeIndex)) box.setEscapeButton(b);
    box.exec();
    // Finds the answer by button pointer, so the third choice returns 2.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    // Returned unchanged even when it is no valid index, so callers passing -1 must expect it
    // back.
    return escapeIndex;
}

std::optional<int> AskInteger(const QString& caption, const QString& label, int value, int min, int max,
                              QWidget* parent) {
    QInputDialog box(parentOr(parent));
    box.setObjectName(QStringLiteral("dlg_AskInteger"));
    box.setWindowTitle(caption);
    box.setLabelText(label);
    box.setInputMode(QInputDialog::IntInput);
    // The range goes before the value, which is clipped to the range in force: 250 for a range of
    // 1 to 500 would be cut to the spin box's default maximum of 99.
    box.setIntRange(min, max);
    box.setIntStep(1);
    box.setIntValue(value);
    // Cancelling gives no value, which keeps it apart from an entered 0.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.intValue();
}

void ShowError(const QString& text, QWidget* parent) {
    if (responder()) {
        responder()("error", text, QApplication::applicationName());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    parentOr(parent));
    box.exec();
}

} // namespace vantorly
