#include "answers/CodeFrames.h"

#include "answers/BlockGeometry.h"
#include "answers/MarkdownBuilder.h"
#include "answers/MarkdownStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace CodeFrames {

void paint(QPainter *painter, QTextDocument *document, const QRectF &clip)
{
    for (QTextFrame *child : document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table || !table->format().hasProperty(MarkdownBuilder::CodeBlockProperty))
            continue;
        const QTextTableFormat format = table->format();
        // The cell's text with its padding.
        const QRectF box = BlockGeometry::drawnBox(document, table);
        if (!box.adjusted(-1, -1, 1, 1).intersects(clip))
            continue;
        const int continues = format.intProperty(MarkdownBuilder::CodePieceProperty);
        const bool above = continues & MarkdownBuilder::CodeContinuesAbove;
        const bool below = continues & MarkdownBuilder::CodeContinuesBelow;
        // An edge that goes on into the next piece: the rounded shape reaches past it and is cut
        // there, so the sides run on and nothing crosses the block.
        const QRectF shape = box.adjusted(0.25, above ? -(Radius + 1) : 0.25, -0.25, below ? Radius + 1 : -0.25);
        QPainterPath path;
        path.addRoundedRect(shape, Radius, Radius);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRect(box.adjusted(-1, above ? 0 : -1, 1, below ? 0 : 1), Qt::IntersectClip);
        painter->fillPath(path, MarkdownStyle::surfaceColor(0.7));
        painter->setPen(QPen(MarkdownStyle::hairlineColor(0.2), 0.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        painter->restore();
    }
}

}
