#pragma once
// The program's look, shared by its windows: the background colours and the window font.
#include <QColor>
#include <QFont>

class QWidget;

namespace parloo {

inline const QColor kSkyBlue(166, 202, 240);  // window backgrounds
inline const QColor kLightYellow(255, 249, 189);  // notices and progress overlays

// Text colours the program chooses itself; each reaches a contrast of at least 4.5:1 against
// white, kLightYellow and kSkyBlue, the backgrounds they are drawn on.
inline const QColor kGroupCaptionText(46, 74, 112);  // the tree's Online and Offline captions
inline const QColor kDimText(77, 77, 77);  // offline names, switched-off links

// The contrast ratio of two colours as the accessibility guidelines measure it (1 to 21).
double ContrastRatio(const QColor &a, const QColor &b);

// Paints the widget's background in the colour.
void FillBackground(QWidget *widget, const QColor &colour);
// The windows' font at the pixel size.
QFont WindowFont(int pixelSize, bool bold = false);

}  // namespace parloo
