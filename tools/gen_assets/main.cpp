// Draws the 23 emoticon pictures (Emoticons/ref1 ... ref23), the emoticon button glyph
// (emot.bmp) and synthesises the two alert chimes (Sounds/NewMessage.wav, Sounds/SignIn.wav).
//   gen_assets <data folder>
// Everything is drawn or computed here; nothing is read from elsewhere.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Side of the square coordinate space every drawing uses; Draw scales it to the requested pixel
// size, so a 32-pixel render doubles each coordinate.
constexpr int kSize = 16;
const QColor kOutline(120, 80, 10);
const QColor kInk(60, 35, 5);

// ------------------------------------------------------------------ drawing

void Face(QPainter &p, QColor top = QColor(255, 236, 110), QColor bottom = QColor(245, 180, 30))
{
    // The gradient centre sits up and left of the face centre (8, 8), and its radius of 10 reaches
    // past the rim, so the light colour becomes a highlight fading to the darker one at the edge.
    QRadialGradient g(QPointF(6.5, 5.5), 10);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(kOutline, 1));
    // The 14-unit circle leaves a one-unit margin inside the 16-unit canvas, so the 1-pixel
    // outline is not clipped.
    p.drawEllipse(QRectF(1, 1, 14, 14));
}

void Dot(QPainter &p, double x, double y, double r = 1.1, QColor c = kInk)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The vertical radius is 1.25 times the horizontal, so the default r of 1.1 gives a 2.2 by
    // 2.75 upright oval.
    p.drawEllipse(QPointF(x, y), r, r * 1.25);
}

void Eyes(QPainter &p, double y = 6.2)
{
    // The two eyes sit 2.2 units either side of the centre line x = 8, so faces stay symmetric.
    Dot(p, 5.8, y);
    Dot(p, 10.2, y);
}

void Stroke(QPainter &p, const QPainterPath &path, double width = 1.1, QColor c = kInk)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Builds one quadratic Bezier segment; the control point pulls the middle of the curve toward it,
// which the mouth helpers use to bend up or down.
QPainterPath Curve(double x1, double y1, double cx, double cy, double x2, double y2)
{
    QPainterPath path(QPointF(x1, y1));
    path.quadTo(cx, cy, x2, y2);
    return path;
}

QPainterPath Line(double x1, double y1, double x2, double y2)
{
    QPainterPath path(QPointF(x1, y1));
    path.lineTo(x2, y2);
    return path;
}

// With y growing downward, a control point below the endpoints makes the curve sag into a smile;
// Frown puts it above them instead.
void Smile(QPainter &p) { Stroke(p, Curve(4.5, 9.5, 8, 13.2, 11.5, 9.5)); }
void Frown(QPainter &p) { Stroke(p, Curve(5, 12, 8, 8.8, 11, 12)); }

void Brows(QPainter &p, bool angry)
{
    // Angry brows slope down toward the nose, with inner ends at 5.2 and outer ends at 3.8; the
    // other case raises the inner ends instead.
    if (angry) {
        Stroke(p, Line(4, 3.8, 7, 5.2), 1.0);
        Stroke(p, Line(12, 3.8, 9, 5.2), 1.0);
    } else {
        Stroke(p, Line(4, 5, 7, 3.8), 1.0);
        Stroke(p, Line(12, 5, 9, 3.8), 1.0);
    }
}

void OpenMouth(QPainter &p, double w = 3.4, double h = 3.6, double y = 11)
{
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(150, 30, 20));
    // w and h are full widths, so they are halved into radii; the mouth is always centred on x =
    // 8.
    p.drawEllipse(QPointF(8, y), w / 2, h / 2);
}

void Heart(QPainter &p, QRectF r, QColor fill, QColor edge)
{
    QPainterPath path;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The outline starts at the bottom tip, and each cubic draws one lobe up to the notch at 28%
    // of the height. Control points at -15% and 115% of the width push the lobes past the
    // rectangle's sides to round them.
    path.moveTo(x + w / 2, y + h);
    path.cubicTo(x - w * 0.15, y + h * 0.55, x + w * 0.05, y - h * 0.1, x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.95, y - h * 0.1, x + w * 1.15, y + h * 0.55, x + w / 2, y + h);
    // A diagonal gradient from a 35% lighter fill at the top-left to the plain fill at the
    // bottom-right gives the heart some shading.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, fill.lighter(135));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.setPen(QPen(edge, 0.9));
    p.drawPath(path);
}

using Drawing = std::function<void(QPainter &)>;

// Pairs an output file name with the code that paints it; main picks the encoder by the name's
// extension, so names ending in .gif go through EncodeGif and all others are saved as PNG.
struct Emoticon {
    const char *file;
    Drawing draw;
};

std::vector<Emoticon> Emoticons()
{
    // Order matters: main reuses the first entry, the plain smile, for the button glyph.
    return {
        {"ref1.png",
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             Smile(p);
         }},  // :)
        {"ref2.png",
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             Frown(p);
         }},  // :(
        {"ref3.gif",  // :P
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             // A flat mouth line is drawn first, and the tongue is then painted over its middle so
             // it seems to hang from it.
             Stroke(p, Line(4.5, 10, 11.5, 10));
             p.setPen(QPen(QColor(160, 40, 50), 0.8));
             p.setBrush(QColor(235, 90, 110));
             p.drawRoundedRect(QRectF(6.5, 10, 3.6, 3.6), 1.6, 1.6);
         }},
        {"ref4.png",  // :D
         [](QPainter &p) {
             Face(p);
             Eyes(p, 5.8);
             // The mouth has a straight top edge at y = 8.8 and two quadratic curves meeting at
             // the bottom centre; the white teeth strip is painted afterward so it lies on top of
             // it.
             QPainterPath mouth(QPointF(4, 8.8));
             mouth.lineTo(12, 8.8);
             mouth.quadTo(11.5, 13.5, 8, 13.5);
             mouth.quadTo(4.5, 13.5, 4, 8.8);
             p.setPen(QPen(kInk, 0.9));
             p.setBrush(QColor(150, 30, 20));
             p.drawPath(mouth);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(4.6, 9.2, 6.8, 1.4));
         }},
        {"ref5.png",
         [](QPainter &p) {
             Face(p);
             Eyes(p, 5.8);
             OpenMouth(p);
         }},  // :O
        {"ref6.png",  // ;)
         [](QPainter &p) {
             Face(p);
             Dot(p, 5.8, 6.2);
             // The winking eye is an arch with its control point above the ends, unlike the round
             // Dot on the other side.
             Stroke(p, Curve(8.8, 6.6, 10.2, 5, 11.8, 6.6));
             Smile(p);
         }},
        {"ref7.png",  // 8) glasses
         [](QPainter &p) {
             Face(p);
             p.setPen(QPen(kInk, 0.9));
             // The lenses are white with alpha 170, so the face colour shows through them.
             p.setBrush(QColor(255, 255, 255, 170));
             p.drawEllipse(QPointF(5.6, 6.4), 2.3, 2.3);
             p.drawEllipse(QPointF(10.4, 6.4), 2.3, 2.3);
             Stroke(p, Line(7.9, 6.4, 8.1, 6.4), 0.9);
             Dot(p, 5.6, 6.6, 0.8);
             Dot(p, 10.4, 6.6, 0.8);
             Smile(p);
         }},
        {"ref8.png",  // B) sunglasses
         [](QPainter &p) {
             Face(p);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(25, 25, 35));
             p.drawRoundedRect(QRectF(3, 4.8, 4.6, 3.2), 1.2, 1.2);
             p.drawRoundedRect(QRectF(8.4, 4.8, 4.6, 3.2), 1.2, 1.2);
             // A bar across the full width links the two dark lenses; the small half-transparent
             // rectangles painted next are glints.
             Stroke(p, Line(2, 5.4, 14, 5.4), 0.9, QColor(25, 25, 35));
             p.setBrush(QColor(255, 255, 255, 150));
             p.drawRect(QRectF(3.8, 5.4, 1.2, 0.8));
             p.drawRect(QRectF(9.2, 5.4, 1.2, 0.8));
             Smile(p);
         }},
        {"ref9.png",  // :3
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             QPainterPath m(QPointF(5, 10));
             // Two shallow dips meeting at x = 8 make the cat-like mouth.
             m.quadTo(6.5, 12.6, 8, 10.6);
             m.quadTo(9.5, 12.6, 11, 10);
             Stroke(p, m);
         }},
        {"ref10.png",  // >:( grumpy
         [](QPainter &p) {
             // Warmer top and bottom colours give this face the same reddened skin used for the
             // upset face.
             Face(p, QColor(255, 190, 120), QColor(230, 90, 40));
             Brows(p, true);
             Eyes(p, 7);
             Frown(p);
         }},
        {"ref11.png",
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             Stroke(p, Line(5, 11.6, 11, 10));
         }},  // :/
        {"ref12.png",  // :'( cry
         [](QPainter &p) {
             Face(p);
             Eyes(p);
             Frown(p);
             // The tear is a closed shape of two cubics that start and end at its top point, so it
             // comes out as a drop below the right eye.
             QPainterPath tear(QPointF(10.6, 7.2));
             tear.cubicTo(12.4, 10, 11.6, 11, 10.6, 11);
             tear.cubicTo(9.6, 11, 8.8, 10, 10.6, 7.2);
             p.setPen(QPen(QColor(40, 110, 200), 0.6));
             p.setBrush(QColor(120, 190, 255));
             p.drawPath(tear);
         }},
        {"ref13.png",  // 3:) devil
         [](QPainter &p) {
             // Each horn is an open two-segment subpath; filling with a brush closes it
             // implicitly. The horns are painted before the face so the face covers their bases.
             QPainterPath horns;
             horns.moveTo(2.2, 5.5);
             horns.lineTo(1.2, 0.6);
             horns.lineTo(5.6, 2.6);
             horns.moveTo(13.8, 5.5);
             horns.lineTo(14.8, 0.6);
             horns.lineTo(10.4, 2.6);
             p.setPen(QPen(QColor(110, 10, 10), 0.8));
             p.setBrush(QColor(200, 30, 30));
             p.drawPath(horns);
             Face(p, QColor(255, 120, 100), QColor(200, 30, 30));
             Brows(p, true);
             Eyes(p, 7);
             Stroke(p, Curve(4.5, 10, 8, 13.5, 11.5, 10));
         }},
        {"ref14.gif",  // :-* kiss
         [](QPainter &p) {
             Face(p);
             Stroke(p, Curve(4.6, 6.6, 5.8, 5.2, 7, 6.6));
             Stroke(p, Curve(9, 6.6, 10.2, 5.2, 11.4, 6.6));
             Heart(p, QRectF(6.2, 9.4, 4.2, 3.8), QColor(220, 20, 60), QColor(140, 0, 30));
         }},
        {"ref15.png",  // O:) angel
         [](QPainter &p) {
             Face(p, QColor(255, 244, 170), QColor(245, 190, 60));
             p.setBrush(Qt::NoBrush);
             // The halo is stroked twice on the same ellipse: first a wide gold ring, then a thin
             // darker line down its middle for definition. It sits above the face, overlapping the
             // top of the outline.
             p.setPen(QPen(QColor(255, 215, 0), 1.4));
             p.drawEllipse(QRectF(3.5, 0.4, 9, 2.6));
             p.setPen(QPen(QColor(190, 140, 0), 0.5));
             p.drawEllipse(QRectF(3.5, 0.4, 9, 2.6));
             Eyes(p, 7);
             Smile(p);
         }},
        {"ref16.png",  // ^_^
         [](QPainter &p) {
             Face(p);
             // Each closed eye is an inverted V made of two strokes meeting at its peak.
             Stroke(p, Line(4.4, 7, 5.8, 5.2));
             Stroke(p, Line(5.8, 5.2, 7.2, 7));
             Stroke(p, Line(8.8, 7, 10.2, 5.2));
             Stroke(p, Line(10.2, 5.2, 11.6, 7));
             Smile(p);
         }},
        {"ref17.png",  // -_-
         [](QPainter &p) {
             Face(p);
             Stroke(p, Line(4.2, 6.4, 7.2, 6.4));
             Stroke(p, Line(8.8, 6.4, 11.8, 6.4));
             Stroke(p, Line(6, 11, 10, 11));
         }},
        {"ref18.png",  // O.o confused
         [](QPainter &p) {
             Face(p);
             // One large white eye on the left is set against a small dot on the right for the
             // mismatched look.
             p.setPen(QPen(kInk, 0.8));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(5.4, 6.2), 2.4, 2.6);
             Dot(p, 5.6, 6.4, 0.9);
             Dot(p, 10.8, 6.6, 0.9);
             Stroke(p, Curve(6, 11.2, 8, 10, 10.5, 11));
         }},
        {"ref19.png",  // >:O upset
         [](QPainter &p) {
             Face(p, QColor(255, 190, 120), QColor(230, 90, 40));
             Brows(p, true);
             Eyes(p, 7);
             OpenMouth(p, 3.6, 3.0, 11.6);
         }},
        {"ref20.gif",  // <3
         [](QPainter &p) {
             Heart(p, QRectF(1, 1.8, 14, 13), QColor(220, 20, 60), QColor(130, 0, 25));
         }},
        {"ref21.png",  // :v
         [](QPainter &p) {
             // The path starts at the centre, arcTo draws a line to where the arc begins, and the
             // arc runs 290 degrees anticlockwise from 35 degrees. This leaves a 70-degree wedge
             // open to the right, and closeSubpath returns to the centre.
             QPainterPath body(QPointF(8, 8));
             body.arcTo(QRectF(1, 1, 14, 14), 35, 290);
             body.closeSubpath();
             // Repeats Face's gradient because this body is a cut circle rather than the full
             // ellipse Face draws.
             QRadialGradient g(QPointF(6.5, 5.5), 10);
             g.setColorAt(0, QColor(255, 236, 110));
             g.setColorAt(1, QColor(245, 180, 30));
             p.setBrush(g);
             p.setPen(QPen(kOutline, 1));
             p.drawPath(body);
             Dot(p, 8.4, 4.6);
         }},
        {"ref22.png",  // :|] robot
         [](QPainter &p) {
             // The antenna stalk is drawn first and its red tip dot afterward, so the dot covers
             // the stalk's top end.
             Stroke(p, Line(8, 0.6, 8, 3), 0.9, QColor(90, 90, 100));
             Dot(p, 8, 1, 1.0, QColor(230, 40, 40));
             QLinearGradient g(0, 3, 0, 15);
             g.setColorAt(0, QColor(215, 220, 230));
             g.setColorAt(1, QColor(140, 150, 165));
             p.setBrush(g);
             p.setPen(QPen(QColor(70, 75, 90), 1));
             p.drawRoundedRect(QRectF(2, 3, 12, 11.5), 2, 2);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(60, 200, 255));
             p.drawRect(QRectF(4.2, 5.8, 2.4, 2.2));
             p.drawRect(QRectF(9.4, 5.8, 2.4, 2.2));
             p.setBrush(QColor(60, 65, 80));
             p.drawRect(QRectF(4.5, 10.2, 7, 2));
             p.setBrush(QColor(200, 205, 215));
             // Light bars every 1.8 units across the dark mouth strip read as teeth; the loop
             // stops once x reaches 11.
             for (double x = 5.6; x < 11; x += 1.8)
                 p.drawRect(QRectF(x, 10.2, 0.6, 2));
         }},
        {"ref23.png",  // :putnam: a cheerful fellow with side-parted hair and a bow tie
         [](QPainter &p) {
             p.setPen(QPen(QColor(120, 70, 50), 0.8));
             p.setBrush(QColor(250, 205, 165));
             // This face is a taller skin-coloured ellipse; the hair path painted next covers its
             // top.
             p.drawEllipse(QRectF(2.5, 1.5, 11, 12.5));
             QPainterPath hair(QPointF(2.6, 6.5));
             hair.quadTo(2, 0.8, 8, 1.2);
             hair.quadTo(14, 0.8, 13.4, 6.5);
             hair.quadTo(11, 3, 6.5, 4.2);
             hair.quadTo(4, 4.8, 2.6, 6.5);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(95, 60, 30));
             p.drawPath(hair);
             Dot(p, 6, 7, 0.8);
             Dot(p, 10, 7, 0.8);
             Stroke(p, Curve(5.2, 9.8, 8, 12.6, 10.8, 9.8), 1.0, QColor(120, 40, 30));
             QPainterPath bow;
             // The two triangles share their tip at (8, 14.6) and reach down to the canvas edge at
             // y = 16, so the bow sits at the bottom of the image.
             bow.moveTo(8, 14.6);
             bow.lineTo(5, 13.2);
             bow.lineTo(5, 16);
             bow.closeSubpath();
             bow.moveTo(8, 14.6);
             bow.lineTo(11, 13.2);
             bow.lineTo(11, 16);
             bow.closeSubpath();
             p.setBrush(QColor(200, 30, 40));
             p.drawPath(bow);
         }},
    };
}

QImage Draw(const Drawing &draw, int size = kSize)
{
    // Starts fully transparent so everything outside the drawn shapes keeps zero alpha; EncodeGif
    // later turns those pixels into its transparent index.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 16-unit coordinates onto any size; a size of 32 gives a factor of 2.
    p.scale(size / double(kSize), size / double(kSize));
    draw(p);
    // Ending the painter finishes its work on the image and releases it before the image is
    // returned.
    p.end();
    return image;
}

// ------------------------------------------------------------------ GIF writer

// Appends the bits of LZW codes, low bit first, as GIF wants them.
struct BitWriter {
    QByteArray bytes;
    quint32 acc = 0;
    int bits = 0;
    // New code bits are placed above the pending ones and whole bytes are moved out from the
    // bottom, so fewer than 8 bits stay pending afterward. With codes of at most 12 bits, acc
    // never overflows.
    void put(int code, int width)
    {
        acc |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush()
    {
        // Pads a partial last byte with zero high bits and resets the writer for reuse.
        if (bits > 0)
            bytes += char(acc & 0xFF);
        acc = 0;
        bits = 0;
    }
};

QByteArray LzwEncode(const std::vector<uint8_t> &pixels)
{
    // Codes 0 to 255 stand for single palette indices; 256 resets the table and 257 ends the data,
    // so new table entries start at 258.
    const int clear = 256, end = 257;
    int width = 9;
    int maxCode = end;
    // Maps a pair (code of the current prefix, next pixel) to the code for that longer string.
    std::map<std::pair<int, int>, int> dict;
    BitWriter out;
    out.put(clear, width);
    // With no pixels, prefix stays -1 and only the clear and end codes are written. Example:
    // pixels 0,0,0 emit 0, add (0,0) as 258, then extend the prefix to 258, and 258 and then 257
    // are written at the end.
    int prefix = pixels.empty() ? -1 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i];
        const auto it = dict.find({prefix, k});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        out.put(prefix, width);
        dict[{prefix, k}] = ++maxCode;
        // Once the newest code no longer fits below 1 << width, later codes are written one bit
        // wider.
        if (maxCode >= (1 << width))
            ++width;
        // At 4095, the 12-bit limit, a clear code is sent and the table and width restart from
        // their initial state.
        if (maxCode == 4095) {
            out.put(clear, width);
            dict.clear();
            width = 9;
            maxCode = end;
        }
        prefix = k;
    }
    if (prefix >= 0)
        out.put(prefix, width);
    out.put(end, width);
    out.flush();
    return out.bytes;
}

void Le16(QByteArray &b, int v)
{
    // Low byte first; for example 0x1234 becomes 0x34, 0x12.
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}

// One frame, 256-colour palette, index 0 transparent. Pixels at least half covered are
// blended over white (the display's background); the rest are transparent.
QByteArray EncodeGif(const QImage &argb)
{
    const QImage img = argb.convertToFormat(QImage::Format_ARGB32);
    // Index 0 is reserved as the transparent slot. The index map starts empty, so even an opaque
    // white pixel gets its own entry, leaving room for up to 255 real colours.
    std::vector<QRgb> palette{qRgb(255, 255, 255)};
    std::map<QRgb, uint8_t> index;
    std::vector<uint8_t> pixels;
    int shift = 0;  // colour precision dropped until the palette fits
    // Each pass rebuilds the palette from scratch; if more than 255 colours appear, one more low
    // bit of every channel is dropped and the scan repeats.
    for (;;) {
        palette.assign(1, qRgb(255, 255, 255));
        index.clear();
        pixels.clear();
        bool fits = true;
        for (int y = 0; y < img.height() && fits; ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                const int a = qAlpha(c);
                // Pixels less than half covered map to transparent index 0; the rest are blended
                // over white.
                if (a < 128) {
                    pixels.push_back(0);
                    continue;
                }
                auto blend = [&](int v) {
                    // Composites the channel over white; for example black at alpha 128 gives (0 +
                    // 255 * 127) / 255 = 127. With shift 1 that becomes 126.
                    const int over = (v * a + 255 * (255 - a)) / 255;
                    return (over >> shift) << shift;
                };
                const QRgb rgb = qRgb(blend(qRed(c)), blend(qGreen(c)), blend(qBlue(c)));
                auto it = index.find(rgb);
                if (it == index.end()) {
                    // Breaking here leaves only the x loop; the outer loop also checks fits, so
                    // the scan stops at once.
                    if (palette.size() == 256) {
                        fits = false;
                        break;
                    }
                    it = index.emplace(rgb, uint8_t(palette.size())).first;
                    palette.push_back(rgb);
                }
                pixels.push_back(it->second);
            }
        }
        if (fits)
            break;
        ++shift;
    }
    // The header always declares 256 entries, so unused slots are padded with black.
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray gif("GIF89a");
    Le16(gif, img.width());
    Le16(gif, img.height());
    gif += char(0xF7);  // global colour table of 256 entries, 8 bits of colour resolution
    gif += char(0);  // background index
    gif += char(0);  // aspect ratio
    for (QRgb c : palette) {
        gif += char(qRed(c));
        gif += char(qGreen(c));
        gif += char(qBlue(c));
    }
    gif += QByteArray("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);  // index 0 is transparent
    gif += char(0x2C);
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, img.width());
    Le16(gif, img.height());
    gif += char(0);  // no local table, not interlaced
    gif += char(8);  // LZW minimum code size
    const QByteArray data = LzwEncode(pixels);
    // Image data goes out in sub-blocks of at most 255 bytes, each preceded by its length; 600
    // bytes become blocks of 255, 255 and 90. A zero-length block ends the data and 0x3B ends the
    // file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        gif += char(n);
        gif += data.mid(at, n);
    }
    gif += char(0);
    gif += char(0x3B);
    return gif;
}

// ------------------------------------------------------------------ sounds

constexpr int kRate = 22050;

// A soft bell: fundamental with two quieter partials, quick attack, exponential decay.
void AddBell(std::vector<double> &buffer, double start, double freq, double gain, double decay)
{
    // Adds into the buffer rather than replacing, so bells can overlap. A start past the end of
    // the buffer adds nothing.
    const size_t from = size_t(start * kRate);
    for (size_t i = from; i < buffer.size(); ++i) {
        const double t = double(i - from) / kRate;
        // The attack ramps linearly over 4 ms, about 88 samples at 22050 Hz, which avoids a click
        // at the onset.
        const double attack = std::min(1.0, t / 0.004);
        const double env = attack * std::exp(-t / decay);
        const double w = 2 * M_PI * freq * t;
        // The second partial fades twice as fast and the slightly detuned third one about three
        // times as fast as the fundamental, so the tone gets purer as it decays.
        buffer[i] += gain * env *
                     (std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-t / (decay * 0.5)) +
                      0.12 * std::sin(3.01 * w) * std::exp(-t / (decay * 0.3)));
    }
}

QByteArray Wav(std::vector<double> buffer)
{
    // Fade the tail out so the sound ends in silence, then scale to a comfortable level.
    const size_t fade = kRate / 20;
    // Linear fade over kRate / 20 = 1102 samples; the last sample is multiplied by 0.
    for (size_t i = 0; i < fade && i < buffer.size(); ++i)
        buffer[buffer.size() - 1 - i] *= double(i) / fade;
    double peak = 0;
    for (double v : buffer)
        peak = std::max(peak, std::abs(v));
    // Normalises the loudest sample to 60% of full 16-bit scale, about 19660. An all-zero or empty
    // buffer gets scale 0 and stays silent.
    const double scale = peak > 0 ? 0.6 * 32767 / peak : 0;

    QByteArray data;
    for (double v : buffer)
        Le16(data, int(std::lround(v * scale)) & 0xFFFF);
    auto le32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    QByteArray wav("RIFF");
    // The RIFF size counts everything after this field: 36 header bytes plus the sample data.
    le32(wav, quint32(36 + data.size()));
    wav += "WAVEfmt ";
    le32(wav, 16);
    Le16(wav, 1);  // PCM
    Le16(wav, 1);  // mono
    le32(wav, kRate);
    // Byte rate and then block alignment, for mono 16-bit samples at kRate.
    le32(wav, kRate * 2);
    Le16(wav, 2);
    Le16(wav, 16);
    wav += "data";
    le32(wav, quint32(data.size()));
    wav += data;
    return wav;
}

QByteArray NewMessageChime()
{
    // 0.65 s at 22050 Hz truncates to 14332 samples; the second bell enters 90 ms after the first.
    std::vector<double> b(size_t(kRate * 0.65));
    AddBell(b, 0.00, 880.00, 0.8, 0.16);  // A5
    AddBell(b, 0.09, 1318.51, 0.7, 0.20);  // E6
    return Wav(b);
}

QByteArray SignInChime()
{
    // Three rising bells 80 ms apart over 0.8 s, that is 17640 samples; the last one is louder and
    // rings longer.
    std::vector<double> b(size_t(kRate * 0.8));
    AddBell(b, 0.00, 523.25, 0.7, 0.18);  // C5
    AddBell(b, 0.08, 659.25, 0.7, 0.18);  // E5
    AddBell(b, 0.16, 783.99, 0.8, 0.24);  // G5
    return Wav(b);
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as failure as well as a failed open, and either prints the path to
    // stderr.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // A wrong argument count exits with 2, kept apart from 1, which means an asset failed to
    // write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_assets <data folder>\n");
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    // The subfolders are created up front; a failure here shows up later as write errors.
    data.mkpath(QStringLiteral("Emoticons"));
    data.mkpath(QStringLiteral("Sounds"));
    // Results are combined with &=, so every asset is still attempted after a failure and the exit
    // code reports whether any failed.
    bool ok = true;

    for (const Emoticon &e : Emoticons()) {
        const QImage image = Draw(e.draw);
        const QString path = data.filePath(QStringLiteral("Emoticons/") + QLatin1String(e.file));
        if (path.endsWith(QLatin1String(".gif")))
            ok &= Write(path, EncodeGif(image));
        else
            ok &= image.save(path, "PNG");
    }

    // The button glyph: the smile on the button's face colour, which a bitmap button treats
    // as transparent (its bottom-left pixel).
    QImage glyph(20, 20, QImage::Format_RGB32);
    // The 2-pixel margin around the 16-pixel picture leaves the corners, including the
    // bottom-left, in this face colour.
    glyph.fill(QColor(240, 240, 240));
    {
        QPainter p(&glyph);
        // The smile is rendered at 32 pixels and drawn into a 16-pixel rectangle, so it is scaled
        // down when painted.
        p.drawImage(QRect(2, 2, 16, 16), Draw(Emoticons()[0].draw, 32));
    }
    ok &= glyph.save(data.filePath(QStringLiteral("emot.bmp")), "BMP");

    ok &= Write(data.filePath(QStringLiteral("Sounds/NewMessage.wav")), NewMessageChime());
    ok &= Write(data.filePath(QStringLiteral("Sounds/SignIn.wav")), SignInChime());
    return ok ? 0 : 1;
}
