#pragma once
#include "answers/AnswerSegments.h"
#include "answers/AnswerSelection.h"
#include "Platform/EditCommandTarget.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;
class QRegion;
class QPainter;
class QTextDocument;

// An answer's Markdown drawn as a column of segments (see AnswerSegments): only the segments that
// come on screen are laid out; the others keep a height guessed from their text until they do.
// The chat list tells the view which band of it is on screen (layOutVisible), and a guess
// corrected above that band is reported so the list keeps what is on screen where it was.
// Selection runs across segments in reading order, into and out of code blocks and tables, and
// ends where the pointer is (AnswerSelection); a copy of it carries plain text, HTML and RTF,
// written as the Copy button writes the same content. Links open through the application's
// opener, which refuses every scheme but http, https and mailto.
// A table or code block wider than the view scrolls sideways inside it (a sideways wheel turn or
// Shift with the wheel over it, or the bar under it), each on its own, its pieces and a table's
// header together; the text around it stays.
// Copy and Select All come from its own keys, or in a window with the main menu bar, whose items
// take those keys first, from the menu's items while it has the focus (EditCommandTarget); its
// selection, made last, is also what the menu's Copy takes while the focused field has none.
class AnswerTextView : public QWidget, public EditCommandTarget {
    Q_OBJECT
public:
    explicit AnswerTextView(QWidget *parent = nullptr);
    ~AnswerTextView() override;

    // Takes the answer's (formatted) Markdown; segments that read as before stay laid out. The
    // caller may vouch that the first `unchanged` characters read as in the last text given. The
    // text from `plainFrom` on, when given, is shown as plain text (AnswerSegments::update).
    void setMarkdown(const QString &markdown, qsizetype unchanged = 0, qsizetype plainFrom = -1);
    // The answer as written, when the Markdown given is its formatted form: a copy of a selection
    // takes its blank lines between blocks from it, as the Copy button does.
    void setWrittenText(const QString &written) { m_written = written; }
    AnswerSegments &segments() { return m_segments; }

    // Lays out the segments that meet [top, bottom) (this view's coordinates) at the current
    // width. Returns by how much the height above what was already on screen changed (above
    // `top`, or above the band's first segment laid out before), so the caller can hold still.
    int layOutVisible(int top, int bottom);
    // Where a segment starts at the current width (measured and guessed heights).
    int segmentTop(int index) const;
    // How far a table or code block of a segment (`block`: its place among the segment's tables
    // and code blocks) is drawn scrolled sideways, within its width.
    int shift(int index, int block = 0) const;
    // Scrolls that block sideways by dx, within its width; false when it is no wider than the view
    // (nothing to scroll).
    bool scrollBy(int index, int dx, int block = 0);
    // The scroll bars of the segment's tables and code blocks wider than the view (view
    // coordinates): one under each such block that ends in the segment, each scrolling its block.
    QList<QRect> scrollBars(int index) const;

    // The whole answer as plain text, each segment's document in order (builds them all).
    QString toPlainText();

    bool hasSelection() const;
    // The plain text of the selection's copy.
    QString selectedText();
    void selectAll();
    void clearSelection();
    // Puts the selection on the clipboard as plain text, HTML and RTF.
    void copy();
    QMimeData *selectionMimeData();

    bool canPerformEditCommand(Command command) const override;
    void performEditCommand(Command command) override;
    bool selectionShownIn(const QRegion &area) const override;

    // The device pixels drawn into the segments' pictures so far: the work of drawing them is a
    // bound on this.
    qint64 pictureArea() const { return m_pictureArea; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    using Place = AnswerSelection::Place;

    // A table or code block of a segment wider than the view: it is drawn scrolled on its own, in
    // its area of the view (from its left edge to the view's right, over its height).
    struct Wide {
        int frame = 0; // its place among the segment's tables and code blocks
        QRectF box;    // where it is drawn unscrolled (document coordinates, BlockGeometry::drawnBox)
        bool ends = false; // its block ends in the segment: its bar lies under it
    };
    QList<Wide> wideBlocks(int index) const;
    // A segment's wide blocks as last measured, while its document, its text, its laid-out size
    // and whether its last block goes on are the same (measuring them asks the layout for cells, on every paint and pointer move).
    struct WideBlocks {
        QPointer<QTextDocument> document;
        int revision = -1;
        QSizeF size;
        int width = -1;
        bool goesOn = false; // its last block goes on in the next segment
        QList<Wide> wides;
    };
    mutable QHash<int, WideBlocks> m_wideBlocks;
    int roomOf(int index, const Wide &wide) const; // how far it may be scrolled
    int shiftOf(int index, const Wide &wide) const;
    QRect areaOf(int index, const Wide &wide) const;
    QRect barOf(int index, const Wide &wide) const;
    // The wide block of the segment across whose height (its bar's included) a point lies.
    std::optional<Wide> wideAt(int index, const QPoint &point) const;
    // A point of the view in the segment's document, through the offset of the block it is over.
    QPointF inDocument(int index, const QPoint &point) const;
    // Draws the part of a segment in `part` (view coordinates) scrolled by dx, the segment at y.
    void drawPart(QPainter &painter, QTextDocument *doc, QAbstractTextDocumentLayout::PaintContext &context, const QRegion &part,
                  int dx, int y);

    int heightAt(int index, int width) const;
    void recomputeTops() const;
    int segmentAt(int y) const;
    Place placeAt(const QPoint &point);
    QString anchorAt(const QPoint &point);
    // The selected range inside one segment, [from, to] of its document, or none when the segment
    // holds none of it.
    std::optional<std::pair<int, int>> selectionIn(int index) const;
    AttributedText selectionCopy();
    // After a change of the selection: one that holds something is the one made last.
    void noteSelection();

    AnswerSegments m_segments;
    // Segments that lay out a table are drawn once into pictures and then copied: drawing a
    // table's cells (their collapsed borders) is the costliest part of a paint, and a streamed
    // answer paints its unchanged rows again on every update. A segment's pictures are tiles as
    // wide as the view, drawn as they come into view: a table wider than the view costs the part
    // of it shown, not its whole width, and scrolled sideways it draws each tile once. So a tile
    // costs about what drawing its part does: a segment is drawn into its tiles at its first
    // paint, the growing last one too, and any paint until it changes is a copy. Any change of
    // its document's content (its columns' widths too) drops its tiles.
    using Tile = std::pair<const QTextDocument *, int>; // the document and the tile's index
    struct DrawnSegment {
        ~DrawnSegment() { QObject::disconnect(changed); }
        QPointer<QTextDocument> document;
        QSizeF size; // of the document
        QRectF part; // of the document, what the picture holds
        qint64 palette = 0;
        qreal pixelRatio = 0;
        QPixmap picture;
        QMetaObject::Connection changed;
    };
    // Draws the part of the document the view shows (document coordinates) from its tiles,
    // drawing those missing; false when the segment is drawn as it is instead.
    bool drawFromPictures(QPainter &painter, QTextDocument *doc, const QRectF &shown);
    void drawDocument(QPainter &painter, QTextDocument *doc, const QAbstractTextDocumentLayout::PaintContext &context);
    // A scroll bar and the room between it and its block: the 8-point margin below a block (its
    // last piece) holds both, with room to spare before what follows.
    static constexpr int kScrollBarHeight = 4;
    static constexpr int kScrollBarGap = 2;
    int m_barSegment = -1; // the segment and block whose scroll bar is being dragged
    int m_barFrame = 0;
    int m_barFrom = 0;
    qreal m_barScale = 1; // the block's pixels per pixel of its bar
    // The tile of the document that holds `part`, drawn when it was not.
    QPixmap tile(QTextDocument *doc, int index, const QRectF &part);
    QCache<Tile, DrawnSegment> m_drawn;
    qint64 m_pictureArea = 0; // device pixels drawn into pictures so far
    // The segments' heights from `index` on changed: their tops are taken again when next asked.
    void topsChangedAfter(int index) const { m_topsKnown = std::min(m_topsKnown, std::max(0, index + 1)); }

    mutable std::vector<int> m_tops; // top of each segment and the total height at m_topsWidth
    mutable int m_topsWidth = -1;
    // How many of m_tops still hold: a streamed flush changes the last segments only, so only
    // their tops are taken again.
    mutable int m_topsKnown = 0;
    Place m_anchor;
    Place m_active;
    bool m_selecting = false;
    QPoint m_pressPoint;
    QString m_pressedLink;
    QString m_written;
};
