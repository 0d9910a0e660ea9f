#pragma once
// The picture pane of the stock views: one picture loaded from a file, its
// format chosen by the file's extension, scaled to the pane with its
// proportions kept. The pane holds the picture's encoded bytes, not the
// file, and decodes it at the size it is shown (a JPEG is decoded scaled
// down by its decoder, much faster than decoding it whole).
#include <QByteArray>
#include <QLabel>
#include <QString>

namespace vantorly {

class TPictureBox : public QLabel {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Shows the picture of the file; throws (the pane keeping what it
    // showed) when the file cannot be read or its format not decoded. The
    // error names the picture by `shownName` (the document's own file name,
    // not its cached copy's) when one is given.
    void LoadFromFile(const QString& path, const QString& shownName = {});
    void Clear();
    bool HasPicture() const { return !encoded_.isEmpty(); }
    // The file the picture came from (tests check which one is shown).
    QString Source() const { return source_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QByteArray encoded_;
    QByteArray format_;
    QString source_;
    QSize shownFor_;
};

} // namespace vantorly
