/*
 * Draws a small picture from a seed string and turns it into file bytes in the format the file
 * name's extension asks for. drawPicture fills the background with a hue taken from the seed's
 * hash and paints a face scaled to the requested size. makePicture picks 120 px for names starting
 * with "banner" and 50 px otherwise, then sends GIF through the local encoder and PNG or JPEG
 * through QImage::save. The only shared state is the function-local static in bombPicture, so the
 * large PNG is encoded once and later calls return the same bytes.
 */
#include "Pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QImage>
#include <QPainter>

namespace parloo::sim {

namespace {

QImage drawPicture(const QString &seed, int size)
{
    // The hue is the hash modulo 360, so it falls in 0..359; saturation and value are fixed, so
    // only the hue differs between names.
    const size_t h = qHash(seed);
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(int(h % 360), 140, 230));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 235, 205));
    // The head spans 20%..80% of the width and 15%..75% of the height; at size 50 that is the
    // rectangle (10, 7.5, 30, 30).
    p.drawEllipse(QRectF(size * 0.2, size * 0.15, size * 0.6, size * 0.6));
    p.setBrush(QColor(60, 60, 60));
    // The two eyes and the mouth bar below share the dark brush set just above.
    p.drawEllipse(QRectF(size * 0.36, size * 0.36, size * 0.08, size * 0.08));
    p.drawEllipse(QRectF(size * 0.56, size * 0.36, size * 0.08, size * 0.08));
    p.drawRect(QRectF(size * 0.4, size * 0.55, size * 0.2, size * 0.04));
    return img;
}

// GIF89a with a 256-colour palette (3-3-2 bits) and LZW data made of literal codes only: a
// clear code every 254 pixels keeps the code width at 9 bits, which every decoder accepts.
QByteArray encodeGif(const QImage &image)
{
    const int w = image.width(), h = image.height();
    QByteArray out("GIF89a");
    auto le16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    le16(w);
    le16(h);
    out.append(char(0xF7));  // global colour table, 8 bits, 256 entries
    out.append(char(0));
    out.append(char(0));
    // Palette index i keeps red in bits 7..5, green in bits 4..2 and blue in bits 1..0. For
    // example, i = 32 gives red 1*255/7 = 36, green 0 and blue 0.
    for (int i = 0; i < 256; ++i) {
        out.append(char(((i >> 5) & 7) * 255 / 7));
        out.append(char(((i >> 2) & 7) * 255 / 7));
        out.append(char((i & 3) * 255 / 3));
    }
    // Image descriptor: left and top are 0, the size matches the screen, and the flags byte 0
    // means no local table and no interlace.
    out.append(',');
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    out.append(char(0));
    // With a minimum code size of 8, code 256 is clear, 257 is end, and codes start at 9 bits.
    out.append(char(8));  // minimum code size

    QByteArray data;
    quint32 bits = 0;
    int nbits = 0;
    // Packs each 9-bit code least-significant bit first. For example, put(256) on empty state
    // gives bits = 256 and nbits = 9, writes 0x00, and leaves bits = 1 and nbits = 1.
    auto put = [&](int code) {
        bits |= quint32(code) << nbits;
        nbits += 9;
        while (nbits >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            nbits -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            // After a clear, each code but the first adds a table entry. So 254 literals add 253
            // entries and bring the next free code to 511, still below 512, where the width would
            // grow to 10.
            if (sinceClear == 254) {
                put(256);
                sinceClear = 0;
            }
            // Keeps the top 3 bits of red and green and the top 2 of blue. For example, (255, 235,
            // 205) gives 224 | 28 | 3 = 255.
            put(((qRed(c) >> 5) << 5) | ((qGreen(c) >> 5) << 2) | (qBlue(c) >> 6));
            ++sinceClear;
        }
    }
    put(257);
    // Flushes the last partial byte; the unused high bits are zero.
    if (nbits > 0)
        data.append(char(bits & 0xff));
    // Splits the code stream into sub-blocks of at most 255 bytes, each led by its length. A
    // zero-length block and the ';' trailer end the file.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(';');
    return out;
}

}  // namespace

QByteArray pictureType(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg"))
        return "image/jpeg";
    if (lower.endsWith(u".gif"))
        return "image/gif";
    if (lower.endsWith(u".png"))
        return "image/png";
    return "application/octet-stream";
}

QByteArray makePicture(const QString &fileName)
{
    const QString lower = fileName.toLower();
    // Returns before any drawing, so this name never gets a picture, whatever the extension rules
    // below would choose.
    if (lower == u"broken.jpg")
        return QByteArrayLiteral("\xff\xd8\xff\xe0 this is not a picture at all");
    const bool banner = lower.startsWith(u"banner");
    const QImage img = drawPicture(fileName, banner ? 120 : 50);
    if (lower.endsWith(u".gif"))
        return encodeGif(img);
    const char *format = nullptr;
    if (lower.endsWith(u".png"))
        format = "PNG";
    else if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg"))
        format = "JPEG";
    // An unknown extension gives empty bytes, which picture() turns into a 404.
    if (!format)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, 85);
    return bytes;
}

QByteArray bombPicture()
{
    // C++ runs this static initialiser once, even with concurrent first calls. One bit per pixel
    // gives 20000*20000/8 = 50,000,000 bytes of pixels.
    static const QByteArray bytes = [] {
        QImage img(20000, 20000, QImage::Format_Mono);
        img.fill(0);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return out;
    }();
    return bytes;
}

// Unlike bombPicture, nothing is cached: every call draws and encodes again.
QByteArray progressiveJpeg()
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(drawPicture(QStringLiteral("progressive"), 120));
    return out;
}

}  // namespace parloo::sim
