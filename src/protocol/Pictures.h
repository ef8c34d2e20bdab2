#pragma once
// Profile and banner pictures: downloaded and decoded by the address's file extension.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace parloo {

// The image format for an address: "JPEG", "GIF", "PNG", or empty for any other extension
// (taken from the last "." of the last path part, query included, without regard to case).
QByteArray PictureFormat(const QString &address);

// Decodes picture bytes by the address's extension. nullopt: nothing to show (no bytes, a
// decoding failure, or a picture larger than kMaxPictureSide: the caller keeps what it showed); an empty QImage: an unknown extension
// (the caller shows an empty picture).
std::optional<QImage> DecodePicture(const QByteArray &bytes, const QString &address);

// Downloads and decodes (any thread); the caller hands the image to the interface thread.
std::optional<QImage> LoadPicture(const QString &address);

// Downloads the banner picture into `banner`; true only when a picture was received and
// decoded in this call (the banner is left unchanged otherwise).
bool LoadBannerPicture(const QString &address, QImage &banner);

}  // namespace parloo
