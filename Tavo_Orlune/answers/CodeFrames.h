#pragma once
#include <QtGlobal>

class QPainter;
class QRectF;
class QTextDocument;

// The frames of an answer's code blocks: a rounded rectangle filled with the surface colour and
// stroked with a hairline behind each block's text. The views paint them, not the text layout, so
// that the pieces of a long code block (each a document of its own) draw one frame: a piece's edge
// that goes on into the next piece is drawn open, without a line or a gap.
namespace CodeFrames {

constexpr qreal Radius = 8;

// Paints the frames of the document's code blocks that meet the clip (document coordinates),
// before the document's text is drawn.
void paint(QPainter *painter, QTextDocument *document, const QRectF &clip);

}
