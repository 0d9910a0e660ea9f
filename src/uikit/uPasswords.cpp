/*
 * Turns a typed password into a fixed-length digest and gives a line edit a style that masks its
 * text with asterisks.
 */
#include "uPasswords.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QProxyStyle>

namespace vantorly {

namespace {
class TStarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

QString PasswordDigest(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

void SetStarMask(QLineEdit* edit, QObject* owner) {
    edit->setEchoMode(QLineEdit::Password);
    auto* mask = new TStarMaskStyle;
    // setStyle() does not take ownership, so without a parent nothing would delete this style.
    mask->setParent(owner);
    edit->setStyle(mask);
}

} // namespace vantorly
