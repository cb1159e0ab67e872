#pragma once
#include <QtGlobal>

class QPainter;
class QRectF;
class QTextDocument;

// The bars beside an answer's quotes. A quote is drawn as indentation (nested frames would double
// the layout's time at every level): the document builder marks each block and frame inside
// quotes with the quotes it is in, and every view that draws such a document paints their bars
// with paint().
namespace QuoteBars {

// On every block and frame inside quotes: for each enclosing quote (outermost first, at most
// Limit), the list depth it began at (a QList<int>), so its bar is drawn where it began.
constexpr int BlockQuoteProperty = 0x100101;
// On the first block or frame of a quote: the outermost quote level (1-based) it begins.
constexpr int QuoteOpensProperty = 0x100102;
// Quotes deeper than this draw no further bar or indent: the text keeps its width.
constexpr int Limit = 8;
constexpr qreal Indent = 12; // a 3 px bar and 9 px to the text, per level
constexpr qreal BarWidth = 3;

// Paints the bars of the document's quotes that meet the clip (document coordinates).
void paint(QPainter *painter, QTextDocument *document, const QRectF &clip);

}
