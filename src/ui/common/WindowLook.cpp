/*
 * Applies the shared window look to widgets and measures colour contrast the way the accessibility
 * guidelines do.
 */
#include "ui/common/WindowLook.h"

#include <algorithm>
#include <cmath>

#include <QPalette>
#include <QWidget>

namespace parloo {

void FillBackground(QWidget *widget, const QColor &colour)
{
    // Without auto fill, the palette's Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
}

QFont WindowFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

namespace {
double relativeLuminance(const QColor &c)
{
    auto channel = [](double v) {
        // Each channel, from 0 to 1, is linearised from sRGB. For example, 0.5 gives about 0.214.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the ratio is at least 1. Black on white gives 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace parloo
