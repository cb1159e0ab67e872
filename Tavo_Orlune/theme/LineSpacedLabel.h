#pragma once
#include <QLabel>

class QTextLayout;

// A plain-text label whose wrapped lines stand `lineSpacing` points further apart than the
// font's own line height (the design's "line spacing" of a text). It draws its lines itself;
// text, font, palette, alignment and margins are the label's own, and text() stays the plain
// text.
class LineSpacedLabel : public QLabel {
    Q_OBJECT
public:
    LineSpacedLabel(const QString &text, qreal lineSpacing, QWidget *parent = nullptr);

    qreal lineSpacing() const { return m_lineSpacing; }
    // The height the lines take at this width of text (margins not counted).
    qreal textHeight(qreal width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // As narrow as its widest word, as tall as its lines at the width it has.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal layOut(QTextLayout &layout, qreal width) const;

    qreal m_lineSpacing;
};
