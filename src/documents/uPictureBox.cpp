/*
 * Shows one picture scaled to the pane and decodes it again from the kept bytes when the pane
 * changes size. LoadFromFile does everything that can throw before it touches the members, so a
 * failure leaves the earlier picture and its bytes together. resizeEvent leads to render only if a
 * picture is held and the size differs from the one last decoded for.
 */
#include "uPictureBox.h"

#include "FileCheckSum.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QResizeEvent>

#include <stdexcept>

namespace vantorly {

namespace {
// Decodes at the largest size that fits `box` with the proportions kept.
QImage decode(const QByteArray& encoded, const QByteArray& format, QSize box, QString* error) {
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A 4000x3000 picture in a 400x400 box is decoded at 400x300; a smaller one is enlarged the
    // same way. If the format reports no size in advance, the picture is decoded at its own size.
    if (full.isValid() && box.width() > 0 && box.height() > 0)
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull() && error) *error = reader.errorString();
    return image;
}
} // namespace

TPictureBox::TPictureBox(QWidget* parent) : QLabel(parent) {}

void TPictureBox::LoadFromFile(const QString& path, const QString& shownName) {
    const std::string name = (shownName.isEmpty() ? QFileInfo(path).fileName() : shownName).toStdString();
    if (FileAccessRefused(TFileOp::Read, path)) throw std::runtime_error("Cannot read the picture " + name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the picture " + name + ": " + file.errorString().toStdString());
    const QByteArray encoded = file.readAll();
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QString error;
    const QImage image = decode(encoded, format, size(), &error);
    if (image.isNull())
        throw std::runtime_error("Cannot show the picture " + name + ": " + error.toStdString());
    encoded_ = encoded;
    format_ = format;
    source_ = path;
    shownFor_ = size();
    setPixmap(QPixmap::fromImage(image));
}

void TPictureBox::Clear() {
    encoded_.clear();
    format_.clear();
    source_.clear();
    shownFor_ = QSize();
    clear();
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (HasPicture() && event->size() != shownFor_) render();
}

void TPictureBox::render() {
    const QImage image = decode(encoded_, format_, size(), nullptr);
    // Recorded even when decoding fails, so the same size is not tried again; the pane then keeps
    // the pixmap it had.
    shownFor_ = size();
    if (!image.isNull()) setPixmap(QPixmap::fromImage(image));
}

} // namespace vantorly
