#pragma once
// Pictures the picture host serves, made on demand: a coloured square with a simple face,
// encoded as JPEG, PNG or GIF by the file name's extension.
#include <QByteArray>
#include <QString>

namespace parloo::sim {

// The bytes of `fileName` ("p_1001.jpg", "banner1.gif", ...); "broken.jpg" is text that no
// decoder accepts; an unknown extension gives empty bytes.
QByteArray makePicture(const QString &fileName);
// The content type for such a file name.
QByteArray pictureType(const QString &fileName);

}  // namespace parloo::sim
