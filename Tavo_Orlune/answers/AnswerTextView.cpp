/*
 * Shows an answer read-only as a column of segments (AnswerSegments), each its own QTextDocument,
 * stacked top to bottom. m_tops caches each segment's top, plus the total height as its last
 * entry; it is filled lazily from m_topsKnown, dropped on a width change, and reworked from a
 * segment on through topsChangedAfter. layOutVisible measures the segments in a band and corrects
 * guessed heights, while painting draws selection pieces, scrolls tables wider than the view in
 * their own areas, and draws table segments without a selection from cached tiles. Mouse input
 * turns points into Places (segmentAt, then inDocument, then hitTest), and the Places m_anchor and
 * m_active bound a selection that copy hands to AnswerSelection::copy.
 */
#include "answers/AnswerTextView.h"
#include "answers/RunBreaks.h"

#include "answers/BlockGeometry.h"
#include "answers/ClipboardService.h"
#include "answers/CodeFrames.h"
#include "answers/MarkdownDocument.h"

#include "Platform/UrlOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <memory>

// The height-for-width policy makes the layout ask heightForWidth for the stacked segments' total
// height; m_drawn is the tile cache drawFromPictures uses.
AnswerTextView::AnswerTextView(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::IBeamCursor);
    // 32 * 1024 kilobytes at 4 bytes a pixel is about 8 million pixels of tiles.
    m_drawn.setMaxCost(32 * 1024); // kilobytes: the pictures of a few screens of tables
}

AnswerTextView::~AnswerTextView() = default;

void AnswerTextView::setMarkdown(const QString &markdown, qsizetype unchanged, qsizetype plainFrom)
{
    const int before = m_segments.count();
    // An update that reports 0 and leaves the count as it was keeps tops, geometry and selection
    // untouched.
    if (m_segments.update(markdown, unchanged, plainFrom) == 0 && before == m_segments.count())
        return;
    // A selection that reached past what changed keeps only what still exists.
    const int n = m_segments.count();
    // A selection with either end in a segment that no longer exists is dropped whole, not
    // trimmed.
    if (m_anchor.segment >= n || m_active.segment >= n)
        clearSelection();
    // Given the segment before the first changed one, so tops are reworked from the changed
    // segment on.
    topsChangedAfter(m_segments.firstChanged() - 1);
    updateGeometry();
    update();
}

// Uses the real height only when the segment is already laid out at this width; otherwise
// knownHeight stands in without laying it out. The const_cast is needed because height() lays out.
int AnswerTextView::heightAt(int index, int width) const
{
    const int h = m_segments.isMeasured(index, width) ? const_cast<AnswerSegments &>(m_segments).height(index, width)
                                                      : m_segments.knownHeight(index, width);
    return h + m_segments.spacingAfter(index);
}

// m_tops[i] is segment i's top and m_tops[n] the total; entries below m_topsKnown are valid.
// Heights 10, 20 and 30 give 0, 10, 30, 60.
void AnswerTextView::recomputeTops() const
{
    const int w = std::max(1, width());
    const int n = m_segments.count();
    if (m_topsWidth != w)
        m_topsKnown = 0;
    m_tops.resize(size_t(n) + 1);
    // Segments may have been removed since the tops were known.
    m_topsKnown = std::min(m_topsKnown, n + 1);
    if (m_topsKnown == n + 1)
        return;
    // The first top not known follows the last one known.
    int i = std::max(0, m_topsKnown - 1);
    int y = i == 0 ? 0 : m_tops[size_t(i)];
    for (; i < n; ++i) {
        m_tops[size_t(i)] = y;
        y += heightAt(i, w);
    }
    m_tops.back() = y;
    m_topsWidth = w;
    m_topsKnown = n + 1;
}

int AnswerTextView::segmentTop(int index) const
{
    recomputeTops();
    // Clamping lets segmentTop(count) return the bottom of the last segment.
    return m_tops[size_t(std::clamp(index, 0, m_segments.count()))];
}

int AnswerTextView::heightForWidth(int width) const
{
    if (m_segments.count() == 0)
        return 0;
    // Only the view's own width has cached tops; another width is summed afresh from heightAt and
    // leaves the cache alone.
    if (width == std::max(1, this->width())) {
        recomputeTops();
        return m_tops.back();
    }
    int h = 0;
    for (int i = 0; i < m_segments.count(); ++i)
        h += heightAt(i, width);
    return h;
}

QSize AnswerTextView::sizeHint() const
{
    // Before the widget has a width, 312 is used to give a height.
    const int w = width() > 0 ? width() : 312;
    return {w, heightForWidth(w)};
}

// Lays out the unmeasured segments in [top, bottom] and returns how much the content above the
// visible top grew or shrank, so the caller can scroll by it. A segment above top guessed at 100
// and measured at 140 returns 40.
int AnswerTextView::layOutVisible(int top, int bottom)
{
    const int w = std::max(1, width());
    recomputeTops();
    // Segments are measured in order; a guess corrected above the band moves the band with it.
    int above = 0;
    bool changed = false;
    // The first top greater than `top`, less one, is the segment holding `top`: with tops 0, 10,
    // 30, 60 and top 15 this gives segment 1.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, top);
    const int firstIndex = std::max(0, int(first - m_tops.begin()) - 1);
    // The first segment of the band already laid out was on screen before: segments that come
    // into view above it (scrolling up) are corrected without moving it.
    int anchor = -1;
    // The first measured segment in the band is the anchor.
    for (int i = firstIndex; i < m_segments.count() && m_tops[size_t(i)] < bottom; ++i) {
        if (m_segments.isMeasured(i, w)) {
            anchor = i;
            break;
        }
    }
    // y is the segment's top as moved by what changed above it in this band.
    int y = m_tops[size_t(firstIndex)];
    // y is in the new coordinates; after the caller scrolls by `above`, the visible bottom is
    // bottom + above.
    for (int i = firstIndex; i < m_segments.count() && y < bottom + above; ++i) {
        if (m_segments.isMeasured(i, w)) {
            y += m_segments.height(i, w) + m_segments.spacingAfter(i);
            continue;
        }
        const int guessed = m_segments.knownHeight(i, w) + m_segments.spacingAfter(i);
        const int h = m_segments.height(i, w) + m_segments.spacingAfter(i);
        if (h != guessed) {
            changed = true;
            // A correction counts as above when the segment starts above the visible top, or lies
            // before the anchor, so the anchor keeps its place on screen.
            if (y < top + above || i < anchor)
                above += h - guessed;
            topsChangedAfter(i);
        }
        y += h;
    }
    // Asks the list to read the new total height.
    if (changed)
        updateGeometry();
    return above;
}

// Points above the first segment give 0 and points below the last give the last; -1 only when
// there are no segments.
int AnswerTextView::segmentAt(int y) const
{
    recomputeTops();
    if (m_segments.count() == 0)
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, m_segments.count() - 1);
}

// Lists the document's top-level tables whose drawn box reaches past the view's width. The result
// is cached per segment and reused while document, revision, size, width and goesOn all match; it
// is empty when the segment fits or is not yet laid out.
QList<AnswerTextView::Wide> AnswerTextView::wideBlocks(int index) const
{
    const int w = std::max(1, width());
    if (m_segments.extent(index) <= w || !m_segments.isMeasured(index, w))
        return {};
    QTextDocument *doc = const_cast<AnswerSegments &>(m_segments).document(index);
    const bool goesOn = m_segments.blockGoesOn(index);
    WideBlocks &known = m_wideBlocks[index];
    if (known.document == doc && known.revision == doc->revision() && known.size == doc->size() && known.width == w
        && known.goesOn == goesOn)
        return known.wides;
    QList<QTextTable *> tables;
    for (QTextFrame *child : doc->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables << table;
    QList<Wide> out;
    for (int k = 0; k < tables.size(); ++k) {
        const QRectF box = BlockGeometry::drawnBox(doc, tables[k]);
        // A block that goes on in the next segment has its bar there.
        if (box.right() > w + 0.5)
            out << Wide{k, box, k + 1 < tables.size() || !goesOn};
    }
    known = WideBlocks{doc, doc->revision(), doc->size(), w, goesOn, out};
    return out;
}

// With box right 812.3, extent 810 and width 600, the block can scroll by ceil(810) - 600 = 210.
int AnswerTextView::roomOf(int index, const Wide &wide) const
{
    // (A table's box takes in half its outer border, which the document's width may leave out.)
    return qCeil(std::min(wide.box.right(), m_segments.extent(index))) - std::max(1, width());
}

int AnswerTextView::shiftOf(int index, const Wide &wide) const
{
    const int room = roomOf(index, wide);
    // The stored scroll is clamped into range on each read, so a resize that shrinks the room
    // needs no reset.
    return room > 0 ? std::clamp(m_segments.scrollX(index, wide.frame), 0, room) : 0;
}

// The rectangle in view coordinates that is drawn shifted: from the box's left edge to the view's
// right edge.
QRect AnswerTextView::areaOf(int index, const Wide &wide) const
{
    // A line beyond the box above and below takes in its edges' antialiasing.
    const int top = segmentTop(index);
    return QRect(QPoint(std::max(0, qFloor(wide.box.left())), top + qFloor(wide.box.top()) - 1),
                 QPoint(std::max(1, width()) - 1, top + qCeil(wide.box.bottom())));
}

// A bar of kScrollBarHeight, kScrollBarGap below the block, reaching to the view's right edge.
QRect AnswerTextView::barOf(int index, const Wide &wide) const
{
    // From the block's own bottom and left edge (a list item's block starts under the item's text,
    // a quote's after its bars), in the margin below it: what follows it in a list's item or a
    // quote comes closer than the space under a top-level segment.
    const int y = segmentTop(index) + qCeil(wide.box.bottom()) + kScrollBarGap;
    return QRect(QPoint(std::max(0, qFloor(wide.box.left())), y), QPoint(std::max(1, width()) - 1, y + kScrollBarHeight - 1));
}

// Only y is tested; the band runs from the box's top down to its bar's bottom.
std::optional<AnswerTextView::Wide> AnswerTextView::wideAt(int index, const QPoint &point) const
{
    const int y = point.y() - segmentTop(index);
    for (const Wide &wide : wideBlocks(index))
        if (y >= wide.box.top() && y <= wide.box.bottom() + kScrollBarGap + kScrollBarHeight)
            return wide;
    return std::nullopt;
}

QPointF AnswerTextView::inDocument(int index, const QPoint &point) const
{
    const std::optional<Wide> wide = wideAt(index, point);
    // Points left of a wide block's box are not shifted, so a list marker beside it hit-tests in
    // place.
    const int dx = wide && point.x() >= wide->box.left() ? shiftOf(index, *wide) : 0;
    return QPointF(point.x() + dx, point.y() - segmentTop(index));
}

int AnswerTextView::shift(int index, int block) const
{
    for (const Wide &wide : wideBlocks(index))
        if (wide.frame == block)
            return shiftOf(index, wide);
    // Blocks that are not wide are never shifted.
    return 0;
}

QList<QRect> AnswerTextView::scrollBars(int index) const
{
    QList<QRect> bars;
    for (const Wide &wide : wideBlocks(index))
        if (wide.ends)
            bars << barOf(index, wide);
    return bars;
}

// Returns true whenever the block is found and dx is nonzero, even when clamping leaves it still,
// so the wheel stays with the block at its ends. With shift 200, room 210 and dx 30 it moves to
// 210.
bool AnswerTextView::scrollBy(int index, int dx, int block)
{
    for (const Wide &wide : wideBlocks(index)) {
        if (wide.frame != block)
            continue;
        const int to = std::clamp(shiftOf(index, wide) + dx, 0, std::max(0, roomOf(index, wide)));
        if (to != shiftOf(index, wide)) {
            m_segments.setScrollX(index, block, to);
            update();
        }
        return dx != 0;
    }
    return false;
}

AnswerTextView::Place AnswerTextView::placeAt(const QPoint &point)
{
    const int i = segmentAt(point.y());
    if (i < 0)
        return {};
    const int w = std::max(1, width());
    // Lays the segment out first so hitTest has lines to test.
    m_segments.height(i, w);
    QTextDocument *doc = m_segments.document(i);
    const QPointF local = inDocument(i, point);
    int pos = doc->documentLayout()->hitTest(local, Qt::FuzzyHit);
    // A miss above the document maps to its start, otherwise to characterCount() - 1, before the
    // closing paragraph separator.
    if (pos < 0)
        pos = local.y() < 0 ? 0 : doc->characterCount() - 1;
    return {i, pos};
}

QString AnswerTextView::anchorAt(const QPoint &point)
{
    const int i = segmentAt(point.y());
    // Called on every hover move, so it never forces a layout: unmeasured segments have no links.
    if (i < 0 || !m_segments.isMeasured(i, std::max(1, width())))
        return QString();
    return m_segments.document(i)->documentLayout()->anchorAt(inDocument(i, point));
}

// A selection needs a set anchor and an active end that differs from it.
bool AnswerTextView::hasSelection() const { return m_anchor.segment >= 0 && !(m_anchor == m_active); }

void AnswerTextView::clearSelection()
{
    m_anchor = m_active = Place();
    update();
}

void AnswerTextView::selectAll()
{
    if (m_segments.count() == 0)
        return;
    m_anchor = {0, 0};
    const int last = m_segments.count() - 1;
    // Ends before the last document's closing separator, as selectionIn clamps.
    m_active = {last, m_segments.document(last)->characterCount() - 1};
    noteSelection();
    update();
}

void AnswerTextView::noteSelection()
{
    // selectionMade is only called when the selection is not empty.
    if (hasSelection())
        selectionMade(this);
}

// Returns this segment's part [from, to] of the selection: whole for segments between its ends,
// clamped to the document's end. With ends {0,7} and {2,5}, segment 1 gives (0, end) and segment 2
// gives (0, 5).
std::optional<std::pair<int, int>> AnswerTextView::selectionIn(int index) const
{
    if (!hasSelection())
        return std::nullopt;
    const Place a = std::min(m_anchor, m_active);
    const Place b = std::max(m_anchor, m_active);
    if (index < a.segment || index > b.segment)
        return std::nullopt;
    const int end = const_cast<AnswerSegments &>(m_segments).document(index)->characterCount() - 1;
    const int from = index == a.segment ? std::min(a.position, end) : 0;
    const int to = index == b.segment ? std::min(b.position, end) : end;
    if (to <= from)
        return std::nullopt;
    return std::make_pair(from, to);
}

AttributedText AnswerTextView::selectionCopy()
{
    if (!hasSelection())
        return AttributedText();
    // Ordering the ends by Place makes a drag upward copy the same as one downward.
    return AnswerSelection::copy(m_segments, std::min(m_anchor, m_active), std::max(m_anchor, m_active), m_written);
}

QString AnswerTextView::selectedText()
{
    return selectionCopy().plainText();
}

QMimeData *AnswerTextView::selectionMimeData()
{
    if (!hasSelection())
        return nullptr;
    return ClipboardService::mimeData(selectionCopy());
}

void AnswerTextView::copy()
{
    if (QMimeData *data = selectionMimeData())
        QGuiApplication::clipboard()->setMimeData(data);
}

QString AnswerTextView::toPlainText()
{
    QString text;
    for (int i = 0; i < m_segments.count(); ++i)
        text += (i > 0 ? m_segments.joint(i) : QString()) + RunBreaks::plainText(m_segments.document(i));
    return text;
}

void AnswerTextView::paintEvent(QPaintEvent *event)
{
    if (m_segments.count() == 0)
        return;
    const int w = std::max(1, width());
    const QRect clip = event->rect();
    QPainter p(this);
    recomputeTops();
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, clip.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    int start = std::max(0, int(first - m_tops.begin()) - 1);
    // The part of a table piece it hides is drawn by the piece before.
    if (start > 0 && clip.top() < m_tops[size_t(start)] + m_segments.hiddenAbove(start))
        --start;
    for (int i = start; i < m_segments.count(); ++i) {
        const int y = m_tops[size_t(i)];
        if (y > clip.bottom())
            break;
        // A segment that comes into view without the list having laid it out (a paint of a band
        // the list did not announce) is drawn as laid out now; its height settles at the next
        // layout.
        if (!m_segments.isMeasured(i, w) && m_segments.height(i, w) + m_segments.spacingAfter(i) != m_tops[size_t(i) + 1] - y) {
            topsChangedAfter(i);
            updateGeometry();
        }
        QTextDocument *doc = m_segments.document(i);
        // The part of a table piece it hides is drawn by the piece before.
        QRect area = clip;
        // Each segment draws only below the part it hides.
        area.setTop(std::max(clip.top(), y + m_segments.hiddenAbove(i)));
        context.selections.clear();
        if (const std::optional<std::pair<int, int>> range = selectionIn(i)) {
            for (QTextCursor &piece : AnswerSelection::pieces(doc, range->first, range->second)) {
                QAbstractTextDocumentLayout::Selection s;
                s.cursor = std::move(piece);
                s.format = selected;
                context.selections << s;
            }
        }
        // A table or code block wider than the view is drawn scrolled in its own area, each as
        // far as it is scrolled; the rest of the segment (a list's items, a quote's bars) stays.
        const QList<Wide> wides = wideBlocks(i);
        // The region outside every wide block is drawn unshifted.
        QRegion still(area);
        for (const Wide &wide : wides)
            still -= areaOf(i, wide);
        drawPart(p, doc, context, still, 0, y);
        for (const Wide &wide : wides)
            drawPart(p, doc, context, areaOf(i, wide) & area, shiftOf(i, wide), y);
        for (const Wide &wide : wides) {
            const QRect bar = barOf(i, wide);
            if (!wide.ends || !bar.intersects(clip))
                continue;
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(MarkdownDocument::textColor(0.08));
            p.drawRoundedRect(bar, bar.height() / 2.0, bar.height() / 2.0);
            // The bar stands for the block's whole width, the thumb for the part of it in view.
            const qreal across = wide.box.width();
            // The thumb's position and length are the bar's width scaled by the shift and the
            // visible width over the box's width: box width 1200, bar 600, box left 0, view 600
            // and shift 300 give a thumb at 150 that is 300 wide, and it is never shorter than
            // four bar heights.
            const QRectF thumb(bar.left() + bar.width() * shiftOf(i, wide) / across, bar.top(),
                               std::max<qreal>(bar.height() * 4, bar.width() * (w - wide.box.left()) / across), bar.height());
            p.setBrush(MarkdownDocument::textColor(0.35));
            p.drawRoundedRect(thumb, bar.height() / 2.0, bar.height() / 2.0);
            p.restore();
        }
    }
}

// Clips to the part, places the document origin at (-dx, y) and sets the paint clip in document
// coordinates.
void AnswerTextView::drawPart(QPainter &painter, QTextDocument *doc, QAbstractTextDocumentLayout::PaintContext &context,
                              const QRegion &part, int dx, int y)
{
    if (part.isEmpty())
        return;
    painter.save();
    painter.setClipRegion(part);
    painter.translate(-dx, y);
    const QRect shown = part.boundingRect().translated(dx, -y); // document coordinates
    context.clip = QRectF(shown);
    // Tiles hold no selection, so a segment with one is always drawn directly.
    if (!context.selections.isEmpty() || !drawFromPictures(painter, doc, context.clip))
        drawDocument(painter, doc, context);
    painter.restore();
}

void AnswerTextView::drawDocument(QPainter &painter, QTextDocument *doc, const QAbstractTextDocumentLayout::PaintContext &context)
{
    // Code frames go under the text and quote bars over it.
    CodeFrames::paint(&painter, doc, context.clip);
    doc->documentLayout()->draw(&painter, context);
    MarkdownDocument::paintQuoteBars(&painter, doc, context.clip);
}

bool AnswerTextView::drawFromPictures(QPainter &painter, QTextDocument *doc, const QRectF &shown)
{
    // Only documents with tables are drawn from pictures.
    if (MarkdownDocument::tablesCost(doc) == 0)
        return false;
    const QRectF whole(QPointF(0, 0), doc->size());
    const QRectF part = shown.intersected(whole);
    const qreal across = std::max(1, width()); // a tile's width
    const qreal ratio = devicePixelRatioF();
    constexpr qint64 kLargestPicture = 4'000'000; // pixels: a taller segment is drawn as it comes
    // Each tile is one view width wide and the document's full height; at ratio 2 and width 600 a
    // document taller than about 1666 pixels is over the limit and drawn directly.
    if (part.isEmpty() || qint64(qCeil(across * ratio)) * qCeil(whole.height() * ratio) > kLargestPicture)
        return false;
    // Draws each view-wide column the part touches: with width 600, a part from 700 to 1300 draws
    // columns 1 and 2.
    for (int k = int(part.left() / across); k * across < part.right(); ++k) {
        const QRectF at = QRectF(k * across, 0, across, whole.height()).intersected(whole);
        painter.drawPixmap(at.topLeft(), tile(doc, k, at));
    }
    return true;
}

QPixmap AnswerTextView::tile(QTextDocument *doc, int index, const QRectF &part)
{
    const Tile key(doc, index);
    const qreal ratio = devicePixelRatioF();
    // A cached tile is reused only while document, size, column rectangle, palette and pixel ratio
    // all match.
    if (const DrawnSegment *drawn = m_drawn.object(key); drawn && drawn->document == doc && drawn->size == doc->size()
        && drawn->part == part && drawn->palette == palette().cacheKey() && drawn->pixelRatio == ratio)
        return drawn->picture;
    QPixmap picture(qCeil(part.width() * ratio), qCeil(part.height() * ratio));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter into(&picture);
    into.translate(-part.topLeft());
    into.setClipRect(part);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = part;
    drawDocument(into, doc, context);
    into.end();
    m_pictureArea += qint64(picture.width()) * picture.height();

    auto *entry = new DrawnSegment;
    entry->document = doc;
    entry->size = doc->size();
    entry->part = part;
    entry->palette = palette().cacheKey();
    entry->pixelRatio = ratio;
    // The cache's cost is in kilobytes of pictures.
    const int cost = int(std::max<qint64>(1, qint64(picture.width()) * picture.height() * 4 / 1024));
    entry->picture = picture;
    // Any change to the document's contents removes its tile from the cache.
    entry->changed = connect(doc, &QTextDocument::contentsChanged, this, [this, key] { m_drawn.remove(key); });
    m_drawn.insert(key, entry, cost);
    return picture;
}

void AnswerTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a width change drops the tops; a height change leaves them.
    if (event->size().width() != event->oldSize().width())
        m_topsKnown = 0;
}

void AnswerTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position().toPoint();
    // A press on a wide block's scroll bar drags the block sideways.
    const int under = segmentAt(m_pressPoint.y());
    // A bar lies below its block, where the next segment may start, so both that segment and the
    // one above are tested.
    for (int i = under; i >= 0 && i < m_segments.count() && i <= under + 1; ++i) {
        for (const Wide &wide : wideBlocks(i)) {
            const QRect bar = barOf(i, wide);
            // The bar's hit area reaches 4 pixels above and below it.
            if (wide.ends && bar.adjusted(0, -4, 0, 4).contains(m_pressPoint)) {
                m_barSegment = i;
                m_barFrame = wide.frame;
                m_barFrom = shiftOf(i, wide);
                // Box pixels per bar pixel, used to turn a drag into a scroll.
                m_barScale = wide.box.width() / std::max(1, bar.width());
                return;
            }
        }
    }
    m_pressedLink = anchorAt(m_pressPoint);
    const Place at = placeAt(m_pressPoint);
    // Shift extends the selection from its anchor; without an anchor it starts a new one.
    if (event->modifiers() & Qt::ShiftModifier && m_anchor.segment >= 0) {
        m_active = at;
        noteSelection();
    } else {
        m_anchor = at;
        m_active = at;
    }
    m_selecting = true;
    update();
}

void AnswerTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_barSegment >= 0 && (event->buttons() & Qt::LeftButton)) {
        // The target is the shift at the press plus the scaled drag; scrollBy takes a delta, so
        // the current shift is taken off. With scale 2, a drag of 50 scrolls 100 past the start.
        scrollBy(m_barSegment, m_barFrom + qRound((point.x() - m_pressPoint.x()) * m_barScale) - shift(m_barSegment, m_barFrame),
                 m_barFrame);
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        m_active = placeAt(point);
        noteSelection();
        update();
        return;
    }
    // With no button held, the pointer shows whether a link is under it.
    setCursor(anchorAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void AnswerTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    if (m_barSegment >= 0) {
        m_barSegment = -1;
        return;
    }
    const QPoint point = event->position().toPoint();
    // A press and release on the same link that moves less than the drag distance opens it and
    // drops the selection.
    const bool click = (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance();
    if (click && !m_pressedLink.isEmpty() && anchorAt(point) == m_pressedLink) {
        clearSelection();
        UrlOpener::open(QUrl(m_pressedLink)); // refuses every scheme but http, https and mailto
    }
    m_pressedLink.clear();
}

// Uses QTextCursor's word selection in the segment under the pointer, and ends any drag.
void AnswerTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click selects the word under the pointer.
    const Place at = placeAt(event->position().toPoint());
    if (at.segment < 0)
        return;
    QTextCursor c(m_segments.document(at.segment));
    c.setPosition(at.position);
    c.select(QTextCursor::WordUnderCursor);
    m_anchor = {at.segment, c.selectionStart()};
    m_active = {at.segment, c.selectionEnd()};
    m_selecting = false;
    noteSelection();
    update();
}

void AnswerTextView::wheelEvent(QWheelEvent *event)
{
    // A sideways turn (or Shift with the wheel) over a wide block (or its bar) scrolls that block
    // alone; everything else goes on to the list.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() * 48 / 120 : event->pixelDelta();
    if (delta.x() == 0 && (event->modifiers() & Qt::ShiftModifier))
        delta = QPoint(delta.y(), 0);
    const QPoint at = event->position().toPoint();
    const int i = segmentAt(at.y());
    const std::optional<Wide> wide = i < 0 ? std::nullopt : wideAt(i, at);
    // Ignoring the event passes it to the parent list for vertical scrolling.
    if (delta.x() == 0 || !wide || !scrollBy(i, -delta.x(), wide->frame)) {
        event->ignore();
        return;
    }
    event->accept();
}

// Whether any selected line's drawn rectangle meets the area, shift of wide tables included. Only
// segments that are both selected and under the area are laid out and tested.
bool AnswerTextView::selectionShownIn(const QRegion &area) const
{
    if (!hasSelection() || area.isEmpty())
        return false;
    auto &segments = const_cast<AnswerSegments &>(m_segments);
    const QRect bounds = area.boundingRect();
    const int w = std::max(1, width());
    const int last = std::min(std::max(m_anchor, m_active).segment, segmentAt(bounds.bottom()));
    for (int i = std::max(std::min(m_anchor, m_active).segment, segmentAt(bounds.top())); i <= last; ++i) {
        const std::optional<std::pair<int, int>> range = selectionIn(i);
        if (!range)
            continue;
        segments.height(i, w); // on screen: laid out
        QTextDocument *doc = segments.document(i);
        QList<QTextTable *> tables; // a block of one of them is drawn as far as it is scrolled
        for (QTextFrame *child : doc->rootFrame()->childFrames())
            if (auto *table = qobject_cast<QTextTable *>(child))
                tables << table;
        const int top = segmentTop(i);
        const auto [from, to] = *range;
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
            const QRectF box = doc->documentLayout()->blockBoundingRect(b).translated(0, top);
            if (box.top() > bounds.bottom())
                break;
            if (box.bottom() < bounds.top())
                continue;
            const qsizetype frame = tables.indexOf(QTextCursor(b).currentTable());
            const int dx = frame >= 0 ? shift(i, int(frame)) : 0;
            // An empty line counts only when the selection covers its whole block, drawn 1 pixel
            // wide.
            const bool over = b.position() >= from && b.position() + b.length() - 1 <= to; // the selection runs over it
            const QTextLayout *layout = b.layout();
            for (int k = 0; k < layout->lineCount(); ++k) {
                const QTextLine line = layout->lineAt(k);
                const int start = std::max(from - b.position(), line.textStart());
                const int end = std::min(to - b.position(), line.textStart() + line.textLength());
                if (end < start || (end == start && !(over && line.textLength() == 0)))
                    continue;
                const qreal x0 = line.cursorToX(start);
                const qreal x1 = line.cursorToX(end);
                const QRectF drawn(box.left() + std::min(x0, x1) - dx, box.top() + line.y(), std::max<qreal>(1, std::abs(x1 - x0)),
                                   line.height());
                if (area.intersects(drawn.toAlignedRect()))
                    return true;
            }
        }
    }
    return false;
}

// Only copy and select all are offered; the view cannot be edited.
bool AnswerTextView::canPerformEditCommand(Command command) const
{
    switch (command) {
    case Command::copy:
        return hasSelection();
    case Command::selectAll:
        return m_segments.count() > 0;
    case Command::undo:
    case Command::redo:
    case Command::cut:
    case Command::paste:
        break;
    }
    return false; // read-only
}

void AnswerTextView::performEditCommand(Command command)
{
    if (command == Command::copy)
        copy();
    else if (command == Command::selectAll)
        selectAll();
}

void AnswerTextView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // Other keys go on to QWidget.
    QWidget::keyPressEvent(event);
}

void AnswerTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("Copy"), this, &AnswerTextView::copy);
    // Copy is shown but disabled when there is no selection.
    copyAction->setEnabled(hasSelection());
    menu.addAction(tr("Select All"), this, &AnswerTextView::selectAll);
    menu.exec(event->globalPos());
}
