#pragma once
// Pictures from outside (profile pictures, the banner, the saved banner file) decoded within
// fixed bounds: a picture whose header claims more than kMaxPictureSide pixels on a side is
// refused before any pixel is decoded, and no decoder may allocate more than
// kPictureAllocationLimitMb, so a small file that unpacks to gigabytes costs nothing.
#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace parloo {

inline constexpr int kMaxPictureSide = 4096;
inline constexpr int kPictureAllocationLimitMb = 64;

// Decodes the bytes as the given format ("JPEG", "PNG", ...; empty: guessed from the content).
// A null image when they are no picture of that format or are too large.
QImage ReadPicture(const QByteArray &bytes, const QByteArray &format = QByteArray());
// The same for a file.
QImage ReadPictureFile(const QString &path, const QByteArray &format = QByteArray());

}  // namespace parloo
