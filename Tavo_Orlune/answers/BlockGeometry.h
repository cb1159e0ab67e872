#pragma once
#include <QList>
#include <QtGlobal>

class QRectF;
class QTextDocument;
class QTextTable;

// How wide the tables and code blocks of an answer's document need to be: for a table, each
// column's widest word and widest cell on one line; for a code block, its widest line. The pieces
// of one long block each measure their own part and are laid out with what all of them need
// together (join), so the block reads as one: one set of column widths for all of a table's rows,
// however its rows arrived, and one frame width for all of a code block's lines. A table keeps
// its cells on one line (up to a column's widest, where a long text in a cell wraps) and never
// breaks a word inside itself: where its cells do not fit beside each other it is laid out wider
// than the view, as a code block with a long line is, and the view scrolls it sideways.
class BlockGeometry {
public:
    // Of every table and code block of the document, in order.
    static BlockGeometry measure(QTextDocument *document);
    // Takes in what another part of the same block needs.
    void join(const BlockGeometry &other);
    // Gives the document's tables their columns and its code blocks their width at a text width.
    // True when a format changed (the document lays out again).
    bool apply(QTextDocument *document, qreal width) const;

    // The widths of a table's columns (their cell padding included) within `available`: as wide as
    // their cells on one line when that fits; else as wide as those up to a widest column (never
    // narrower than their widest word), wider than `available` if need be, any room left shared
    // out by how much more each column would take.
    static QList<qreal> columnWidths(const QList<qreal> &least, const QList<qreal> &natural, qreal available);

    // Where a table or code block of a laid-out document is drawn (document coordinates): its
    // cells with their padding and the table's border, without its margins.
    static QRectF drawnBox(QTextDocument *document, QTextTable *table);

    bool isEmpty() const { return m_frames.isEmpty(); }
    bool operator==(const BlockGeometry &o) const { return m_frames == o.m_frames; }
    bool operator!=(const BlockGeometry &o) const { return !(*this == o); }

private:
    struct Frame {
        bool code = false;
        QList<qreal> least;   // a table's columns: the widest word, padding included
        QList<qreal> natural; // a table's columns: the widest cell on one line, padding included
        qreal line = 0;       // a code block: the widest line, padding included
        bool operator==(const Frame &o) const
        {
            return code == o.code && least == o.least && natural == o.natural && line == o.line;
        }
    };
    QList<Frame> m_frames;
};
