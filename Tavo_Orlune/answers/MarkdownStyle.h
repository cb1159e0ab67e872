#pragma once
#include <QColor>
#include <QFont>

// The text and block styles of an answer's Markdown, exposed so views and tests read the same
// values the document builder writes.
namespace MarkdownStyle {

struct HeadingStyle {
    int pixelSize;
    QFont::Weight weight;
    double opacity;
    int marginTop;
    int marginBottom;
};
HeadingStyle headingStyle(int level); // level 1..6; others clamp
QColor textColor(double opacity = 1.0);
QColor surfaceColor(double opacity = 1.0);
QColor hairlineColor(double opacity = 1.0);
QColor accentColor(double opacity = 1.0);
QColor purpleColor(double opacity = 1.0);
QFont bodyFont(int pixelSize = 13, QFont::Weight weight = QFont::Normal);
QFont monospaceFont(int pixelSize, QFont::Weight weight);

}
