#pragma once
// Pictures the picture host serves, made on demand: a coloured square with a simple face,
// encoded as JPEG, PNG or GIF by the file name's extension.
#include <QByteArray>
#include <QString>

namespace parloo::sim {

// The bytes of `fileName` ("p_1001.jpg", "banner1.gif", ...); "broken.jpg" is text that no
// decoder accepts; an unknown extension gives empty bytes.
QByteArray makePicture(const QString &fileName);
// A one-bit 20000 x 20000 PNG: a few kilobytes that unpack to 50 MB of pixels (more in any
// deeper format a decoder converts it to). Made once, on first use.
QByteArray bombPicture();
// A 120 x 120 progressive JPEG.
QByteArray progressiveJpeg();
// The content type for such a file name.
QByteArray pictureType(const QString &fileName);

}  // namespace parloo::sim
