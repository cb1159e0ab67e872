/*
 * Supplies the colours and fonts an answer's Markdown is drawn with: colour helpers scale a theme
 * colour's alpha by an opacity, heading levels index a fixed table, and fonts come from the theme
 * or the platform's fixed-pitch font.
 */
#include "answers/MarkdownStyle.h"

#include "theme/Color.h"
#include "theme/Fonts.h"

#include <QFontDatabase>

namespace MarkdownStyle {

namespace {

QColor faded(QColor c, double opacity)
{
    // Multiplies rather than replaces alpha, so a theme alpha of 0.5 at opacity 0.8 gives 0.4.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

}

HeadingStyle headingStyle(int level)
{
    static const HeadingStyle styles[] = {
        {22, QFont::Bold, 1.0, 20, 12},  {18, QFont::DemiBold, 1.0, 16, 8},
        {15, QFont::DemiBold, 1.0, 12, 6}, {14, QFont::Medium, 0.9, 10, 4},
        {13, QFont::Medium, 0.8, 8, 3},  {12, QFont::Medium, 0.7, 6, 2},
    };
    // Out-of-range levels clamp: level 0 reads the first row, level 9 the sixth.
    return styles[qBound(1, level, 6) - 1];
}

QColor textColor(double opacity) { return faded(Color::messageText(), opacity); }
QColor surfaceColor(double opacity) { return faded(Color::bubbleFill(), opacity); }
QColor hairlineColor(double opacity) { return faded(Color::glassBorder(), opacity); }
QColor accentColor(double opacity) { return faded(Color::accentBlue(), opacity); }
QColor purpleColor(double opacity) { return faded(QColor(0xAF, 0x52, 0xDE), opacity); }

QFont bodyFont(int pixelSize, QFont::Weight weight) { return Fonts::system(pixelSize, weight); }

QFont monospaceFont(int pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}
