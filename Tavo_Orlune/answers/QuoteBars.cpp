#include "answers/QuoteBars.h"

#include "answers/MarkdownStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <vector>

namespace QuoteBars {

void paint(QPainter *painter, QTextDocument *document, const QRectF &clip)
{
    // One bar per quote level, from the first block or frame of the quote to its last: the
    // gaps between its blocks are part of the quote.
    struct Bar {
        int listDepth;
        qreal top;
        qreal bottom;
    };
    std::vector<Bar> open;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal indentWidth = document->indentWidth();
    const QColor color = MarkdownStyle::accentColor(0.3);
    auto close = [&](size_t from) {
        for (size_t k = from; k < open.size(); ++k) {
            const QRectF bar(open[k].listDepth * indentWidth + qreal(k) * Indent, open[k].top, BarWidth,
                             open[k].bottom - open[k].top);
            if (bar.intersects(clip))
                painter->fillRect(bar, color);
        }
        open.resize(std::min(open.size(), from));
    };
    // The walk goes over the root frame's blocks and frames, a frame (a code block, a table) as
    // one. It starts at the last of them that begins at or above the clip, or earlier while the
    // one before reaches into the clip (a frame's rectangle holds its margins): every bar open
    // there is in its own format, and every bar that ended before it ends above the clip.
    QTextFrame *root = document->rootFrame();
    const auto outermost = [document, root](const QTextBlock &block) -> QTextFrame * {
        QTextFrame *frame = document->frameAt(block.position());
        while (frame && frame != root && frame->parentFrame() != root)
            frame = frame->parentFrame();
        return frame == root ? nullptr : frame;
    };
    const auto rectOf = [layout](const QTextBlock &block, QTextFrame *frame) {
        return frame ? layout->frameBoundingRect(frame) : layout->blockBoundingRect(block);
    };
    const auto previous = [&](QTextBlock &block, QTextFrame *&frame) {
        const QTextBlock before = document->findBlock((frame ? frame->firstPosition() : block.position()) - 1);
        if (!before.isValid() || before.position() >= block.position())
            return false;
        block = before;
        frame = outermost(block);
        if (frame)
            block = document->findBlock(frame->firstPosition());
        return true;
    };
    QTextBlock block = document->findBlock(std::max(0, layout->hitTest(QPointF(0, clip.top()), Qt::FuzzyHit)));
    if (!block.isValid())
        block = document->firstBlock();
    QTextFrame *frame = outermost(block);
    if (frame)
        block = document->findBlock(frame->firstPosition());
    bool before = rectOf(block, frame).top() > clip.top();
    while (before)
        before = previous(block, frame) && rectOf(block, frame).top() > clip.top();
    QTextBlock earlier = block;
    QTextFrame *earlierFrame = frame;
    while (previous(earlier, earlierFrame) && rectOf(earlier, earlierFrame).bottom() > clip.top()) {
        block = earlier;
        frame = earlierFrame;
    }
    for (; block.isValid(); block = frame ? document->findBlock(frame->lastPosition() + 1) : block.next(), frame = outermost(block)) {
        const QTextFormat format = frame ? QTextFormat(frame->frameFormat()) : QTextFormat(block.blockFormat());
        if (!format.hasProperty(BlockQuoteProperty)) {
            if (!open.empty())
                close(0);
            continue;
        }
        const QRectF rect = rectOf(block, frame);
        if (open.empty() && rect.top() > clip.bottom())
            break;
        const QList<int> bars = format.property(BlockQuoteProperty).value<QList<int>>();
        const int opens = format.intProperty(QuoteOpensProperty);
        size_t keep = std::min(open.size(), size_t(bars.size()));
        if (opens > 0)
            keep = std::min(keep, size_t(opens - 1));
        for (size_t k = 0; k < keep; ++k) {
            if (open[k].listDepth != bars[qsizetype(k)]) {
                keep = k;
                break;
            }
        }
        close(keep);
        for (size_t k = 0; k < size_t(bars.size()); ++k) {
            if (k < open.size())
                open[k].bottom = rect.bottom();
            else
                open.push_back({bars[qsizetype(k)], rect.top(), rect.bottom()});
        }
    }
    close(0);
}

}
