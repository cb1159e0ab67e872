#pragma once
// Where an answer view draws a place of its text: the point a user's pointer is at to select it.
#include "answers/AnswerTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace AnswerPoints {

// The point of a text position of a segment (between two characters, on its line's middle), in
// the view, its block not scrolled sideways.
inline QPoint at(AnswerTextView &view, int segment, int position)
{
    QTextDocument *doc = view.segments().document(segment);
    const QTextBlock block = doc->findBlock(position);
    const QTextLayout *layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    return (origin + QPointF(line.cursorToX(inBlock), line.y() + line.height() / 2)).toPoint() + QPoint(0, view.segmentTop(segment));
}

// A text's first occurrence in the answer: its segment and where it starts and ends there;
// segment -1 when no segment holds it.
struct Found {
    int segment = -1;
    int start = 0;
    int end = 0;
};
inline Found find(AnswerTextView &view, const QString &text)
{
    for (int i = 0; i < view.segments().count(); ++i) {
        const QTextCursor found = view.segments().document(i)->find(text);
        if (!found.isNull())
            return {i, found.selectionStart(), found.selectionEnd()};
    }
    return {};
}

}
