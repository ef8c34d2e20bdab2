#pragma once
// The program's look, shared by its windows: the background colours and the window font.
#include <QColor>
#include <QFont>

class QWidget;

namespace parloo {

inline const QColor kSkyBlue(166, 202, 240);  // window backgrounds
inline const QColor kLightYellow(255, 249, 189);  // notices and progress overlays

// Paints the widget's background in the colour.
void FillBackground(QWidget *widget, const QColor &colour);
// The windows' font at the pixel size.
QFont WindowFont(int pixelSize, bool bold = false);

}  // namespace parloo
