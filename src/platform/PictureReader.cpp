/*
 * Decodes pictures from memory or a file through one bounded path: both entry points hand an open
 * device to readWithin, which refuses pictures whose header gives no size or too large a size
 * before any pixel is decoded.
 */
#include "platform/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace parloo {

namespace {

QImage readWithin(QIODevice *device, const QByteArray &format)
{
    QImageReader reader(device, format);
    // The limit is in megabytes; a decoder that would need more than that fails the read.
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    const QSize size = reader.size();
    // A reader that cannot tell the size before decoding is not trusted with the pixels.
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

}  // namespace

QImage ReadPicture(const QByteArray &bytes, const QByteArray &format)
{
    if (bytes.isEmpty())
        return {};
    // QBuffer needs a non-const array, so the const bytes go through a local copy.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readWithin(&buffer, format);
}

QImage ReadPictureFile(const QString &path, const QByteArray &format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readWithin(&file, format);
}

}  // namespace parloo
