#pragma once
// A file-name box: a line edit for the path and a browse button beside it
// that opens the standard open-file dialog (no file-type filter) and puts the
// chosen path into the box.
#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vantorly {

class TFileNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString& path);
    void Browse();

    QLineEdit* edit = nullptr;
    QToolButton* btn_Browse = nullptr;
};

} // namespace vantorly
