/*
 * Turns a picture address into an image: LoadPicture downloads the bytes, DecodePicture picks the
 * decoder from PictureFormat's reading of the extension, and LoadBannerPicture keeps only a real
 * decoded picture. An empty optional means there is nothing new to show, while an empty image
 * means the extension was not recognised.
 */
#include "protocol/Pictures.h"

#include "platform/PictureReader.h"
#include "session/Http.h"

namespace parloo {

QByteArray PictureFormat(const QString &address)
{
    QString last = address;
    const qsizetype q = last.indexOf(QLatin1Char('?'));
    // The last path part: after the last "/" before the query (the query stays part of it).
    const qsizetype slash = last.lastIndexOf(QLatin1Char('/'), q < 0 ? -1 : q);
    if (slash >= 0)
        last = last.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QByteArray();
    const QString ext = last.mid(dot).toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return "JPEG";
    if (ext == QLatin1String(".gif"))
        return "GIF";
    if (ext == QLatin1String(".png"))
        return "PNG";
    return QByteArray();
}

std::optional<QImage> DecodePicture(const QByteArray &bytes, const QString &address)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const QByteArray format = PictureFormat(address);
    if (format.isEmpty())
        return QImage();
    QImage image = ReadPicture(bytes, format);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> LoadPicture(const QString &address)
{
    if (address.isEmpty())
        return std::nullopt;
    return DecodePicture(FetchImage(address), address);
}

bool LoadBannerPicture(const QString &address, QImage &banner)
{
    std::optional<QImage> picture = LoadPicture(address);
    // A failed load and the empty image of an unknown extension both count as nothing received.
    if (!picture || picture->isNull())
        return false;
    banner = *picture;
    return true;
}

}  // namespace parloo
