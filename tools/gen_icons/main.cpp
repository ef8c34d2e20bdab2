// Draws the pictures of the application: the program icon, the two tray images (signed out,
// signed in) and the splash picture. Everything is drawn from shapes and the DejaVu font.
// gen_icons DATA_ICONS [HICOLOR]: the program's own pictures into DATA_ICONS; with HICOLOR,
// the icon theme tree of the desktop (scalable/apps/parloo.svg, NxN/apps/parloo.png and the
// tray's NxN/status/parloo-signed-{in,out}.png).
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <cstdio>

namespace {

const QColor kDeep(24, 64, 132);
const QColor kSky(166, 202, 240);
const QColor kOrange(255, 126, 0);
const QColor kOnline(46, 170, 62);

// A rounded speech bubble with its tail at the lower left, inside rect r.
QPainterPath bubble(const QRectF &r)
{
    QPainterPath p;
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.78);
    p.addRoundedRect(body, r.width() * 0.22, r.height() * 0.22);
    QPainterPath tail;
    tail.moveTo(r.left() + r.width() * 0.22, body.bottom() - 1);
    tail.lineTo(r.left() + r.width() * 0.14, r.bottom());
    tail.lineTo(r.left() + r.width() * 0.46, body.bottom() - 1);
    tail.closeSubpath();
    return p.united(tail);
}

// The path data of a QPainterPath in SVG syntax, coordinates rounded to 1/100.
QString svgPathData(const QPainterPath &path)
{
    QString d;
    const auto num = [](qreal v) { return QString::number(qRound(v * 100) / 100.0); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
        } else if (e.type == QPainterPath::LineToElement) {
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(end.x), num(end.y));
            i += 2;
        }
    }
    return d + u'Z';
}

// The letter as outlines, centred in rect r: the SVG needs no font to be drawn.
QPainterPath letter(const QString &text, qreal pixelSize, const QRectF &r)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(pixelSize));
    QPainterPath p;
    p.addText(0, 0, f, text);
    const QRectF box = p.boundingRect();
    return p.translated(r.center() - box.center());
}

// The program icon as an SVG document on a 256 x 256 canvas: the master from which every
// picture of the icon is rendered. Two overlapping speech bubbles: a conversation.
QByteArray appIconSvg()
{
    const qreal s = 256;
    const QPainterPath back = bubble(QRectF(s * 0.40, s * 0.16, s * 0.46, s * 0.40));
    const QRectF frontBox(s * 0.14, s * 0.30, s * 0.56, s * 0.52);
    const QPainterPath front = bubble(frontBox);
    const QPainterPath p =
        letter(QStringLiteral("P"), s * 0.36,
               QRectF(frontBox.topLeft(), QSizeF(frontBox.width(), frontBox.height() * 0.78)));
    const QString svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
            "viewBox=\"0 0 256 256\">\n"
            "  <title>Parloo for Facebook</title>\n"
            "  <defs>\n"
            "    <linearGradient id=\"back\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"256\" "
            "gradientUnits=\"userSpaceOnUse\">\n"
            "      <stop offset=\"0\" stop-color=\"%1\"/>\n"
            "      <stop offset=\"1\" stop-color=\"%2\"/>\n"
            "    </linearGradient>\n"
            "  </defs>\n"
            "  <rect x=\"7.68\" y=\"7.68\" width=\"240.64\" height=\"240.64\" rx=\"51.2\" "
            "fill=\"url(#back)\"/>\n"
            "  <path fill=\"%3\" d=\"%4\"/>\n"
            "  <path fill=\"#ffffff\" d=\"%5\"/>\n"
            "  <path fill=\"%2\" d=\"%6\"/>\n"
            "</svg>\n")
            .arg(QColor(58, 110, 196).name(), kDeep.name(), kSky.name(), svgPathData(back),
                 svgPathData(front), svgPathData(p));
    return svg.toUtf8();
}

QImage appIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer svg(appIconSvg());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, size, size));
    return img;
}

QImage trayImage(int size, bool online)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(online ? kDeep : QColor(90, 90, 90), s / 16.0));
    p.setBrush(online ? QColor(70, 120, 205) : QColor(170, 170, 170));
    p.drawPath(bubble(QRectF(s * 0.06, s * 0.08, s * 0.80, s * 0.78)));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(s * 0.46));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(s * 0.06, s * 0.08, s * 0.80, s * 0.78 * 0.78), Qt::AlignCenter,
               QStringLiteral("P"));
    // presence dot
    p.setPen(QPen(Qt::white, s / 20.0));
    p.setBrush(online ? kOnline : QColor(200, 40, 40));
    p.drawEllipse(QRectF(s * 0.58, s * 0.58, s * 0.38, s * 0.38));
    return img;
}

QImage splash()
{
    const int w = 467, h = 313;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0, QColor(34, 82, 160));
    bg.setColorAt(1, QColor(16, 44, 98));
    p.fillRect(img.rect(), bg);
    // soft light circles
    for (int i = 0; i < 6; ++i) {
        QRadialGradient g(QPointF(60 + i * 70, 40 + (i % 3) * 90), 90);
        g.setColorAt(0, QColor(255, 255, 255, 28));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), g);
    }
    // the logo on the left
    const QImage icon = appIcon(150);
    p.drawImage(QPointF(36, 64), icon);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(46);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(200, 56, 250, 56), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Parloo"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(kSky);
    p.drawText(QRectF(202, 110, 250, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("for Facebook chat"));
    // orange rule under the title, the recommendation panel's colour
    p.fillRect(QRectF(202, 140, 200, 3), kOrange);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(200, 216, 240));
    p.drawText(QRectF(20, h - 30, w - 40, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Your friends, one click away"));
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return img;
}

bool save(const QImage &img, const QString &path)
{
    if (!img.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool saveText(const QByteArray &text, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    bool ok = save(appIcon(256), out + QStringLiteral("/parloo.png"));
    ok &= save(appIcon(48), out + QStringLiteral("/parloo-48.png"));
    ok &= save(trayImage(32, false), out + QStringLiteral("/tray-signed-out.png"));
    ok &= save(trayImage(32, true), out + QStringLiteral("/tray-signed-in.png"));
    // The splash is opaque and read at every start: an uncompressed picture decodes in a
    // third of the time of a compressed one.
    ok &= save(splash().convertToFormat(QImage::Format_RGB32), out + QStringLiteral("/splash.bmp"));
    if (argc > 2) {
        const QString hicolor = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(hicolor + QStringLiteral("/scalable/apps"));
        ok &= saveText(appIconSvg(), hicolor + QStringLiteral("/scalable/apps/parloo.svg"));
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString dir = hicolor + QStringLiteral("/%1x%1/apps").arg(size);
            QDir().mkpath(dir);
            ok &= save(appIcon(size), dir + QStringLiteral("/parloo.png"));
        }
        // The tray's two pictures as theme icons: a status notifier host shows them by name.
        for (int size : {16, 22, 24, 32, 48}) {
            const QString dir = hicolor + QStringLiteral("/%1x%1/status").arg(size);
            QDir().mkpath(dir);
            ok &= save(trayImage(size, false), dir + QStringLiteral("/parloo-signed-out.png"));
            ok &= save(trayImage(size, true), dir + QStringLiteral("/parloo-signed-in.png"));
        }
    }
    return ok ? 0 : 1;
}
