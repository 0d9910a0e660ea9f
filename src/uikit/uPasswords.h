#pragma once
// Passwords on the client: the digest that travels instead of the typed text,
// and the boxes the text is typed into.
#include <QString>

class QLineEdit;
class QObject;

namespace vantorly {

// The password as it travels and is stored: MD5 of its UTF-8 bytes as 32
// lower-case hexadecimal characters. The typed text itself goes nowhere.
QString PasswordDigest(const QString& password);

// Makes `edit` a password box that shows "*" for every character, whatever
// the style's own mask. The mask's style object becomes a child of `owner`
// (the box's dialog), made after the box and so freed after it.
void SetStarMask(QLineEdit* edit, QObject* owner);

} // namespace vantorly
