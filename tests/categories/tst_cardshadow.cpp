// Soft shadows drawn in slices from small blurred tiles: the picture matches one blur of the
// whole shape, and shapes that change size every frame leave the cache as small as it was.
#include "TestMain.h"
#include "categories/CardShadow.h"
#include "theme/ImageBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <cmath>

namespace {

// The shadow as one blur of the whole shape, as it was made before the slices.
QImage wholeBlur(const QSize &size, qreal cornerRadius, const QColor &color, qreal radius, qreal dpr)
{
    const int margin = int(std::ceil(radius * 1.5));
    const QSize bounds = size + QSize(2 * margin, 2 * margin);
    QImage source((QSizeF(bounds) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(dpr);
    source.fill(Qt::transparent);
    QPainter p(&source);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), cornerRadius, cornerRadius);
    p.fillPath(path, color);
    p.end();
    return ImageBlur::blurred(source, radius / 2);
}

QImage canvas(const QSize &size, qreal dpr)
{
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qAlpha(la[x]) - qAlpha(lb[x])), std::abs(qRed(la[x]) - qRed(lb[x])),
                              std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x]))});
        }
    }
    return worst;
}

} // namespace

class TestCardShadow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesOneBlurOfTheWholeShape_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("cornerRadius");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("zoom");
        // The workspace's panel, content, dock and chat; cards; shapes too small to stretch on
        // one or both sides; a fractional place and pixel ratio.
        QTest::newRow("panel") << QSizeF(1200, 900) << qreal(36) << qreal(20) << QPointF(0, 20) << qreal(1) << qreal(1);
        QTest::newRow("content hi-dpi") << QSizeF(858, 600) << qreal(24) << qreal(6) << QPointF(0, 4) << qreal(2) << qreal(1);
        QTest::newRow("dock half-pixel") << QSizeF(263, 71) << qreal(28) << qreal(6.5) << QPointF(0.5, 11.5) << qreal(1) << qreal(1);
        QTest::newRow("square corners") << QSizeF(400, 700) << qreal(0) << qreal(6) << QPointF(0, 4) << qreal(1) << qreal(1);
        QTest::newRow("narrow and tall") << QSizeF(30, 500) << qreal(10) << qreal(8) << QPointF(0, 8) << qreal(1) << qreal(1);
        QTest::newRow("small tile") << QSizeF(40, 40) << qreal(14) << qreal(8) << QPointF(0, 2) << qreal(1) << qreal(1);
        QTest::newRow("fractional ratio") << QSizeF(300, 200) << qreal(16) << qreal(6) << QPointF(0.3, 8) << qreal(1.25) << qreal(1);
        QTest::newRow("fractional ratio, wide blur") << QSizeF(300, 200) << qreal(16) << qreal(10) << QPointF(0, 8) << qreal(1.25) << qreal(1);
        // A card on the zoomed canvas: the slices meet without seams under a scaled painter.
        QTest::newRow("zoomed") << QSizeF(320, 180) << qreal(20) << qreal(6) << QPointF(0, 6) << qreal(1) << qreal(0.73);
        QTest::newRow("ratio 1.5") << QSizeF(250, 90) << qreal(12) << qreal(4) << QPointF(0, 4) << qreal(1.5) << qreal(1);
    }
    void matchesOneBlurOfTheWholeShape()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, cornerRadius);
        QFETCH(qreal, radius);
        QFETCH(QPointF, offset);
        QFETCH(qreal, dpr);
        QFETCH(qreal, zoom);
        // Opaque, so that any fault shows at full strength; the design's shadows are fainter.
        const QColor color(20, 10, 0, 255);
        const int margin = int(std::ceil(radius * 1.5));
        const QSize area = size.toSize() + QSize(4 * margin, 4 * margin + 2 * int(std::ceil(offset.y())));
        const QRectF shape(QPointF(2 * margin, 2 * margin), size);

        // With and without smooth picture scaling, as views and the canvas paint.
        for (const bool smooth : {false, true}) {
            QImage expected = canvas(area, dpr);
            {
                QPainter p(&expected);
                p.setRenderHints(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                p.scale(zoom, zoom);
                p.drawImage(shape.topLeft() + offset - QPointF(margin, margin), wholeBlur(size.toSize(), cornerRadius, color, radius, dpr));
            }
            QImage drawn = canvas(area, dpr);
            {
                QPainter p(&drawn);
                p.setRenderHints(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                p.scale(zoom, zoom);
                CardShadow::paint(p, shape, cornerRadius, color, radius, offset);
            }
            const int difference = largestDifference(expected, drawn);
            QVERIFY2(difference <= 3, qPrintable(QStringLiteral("smooth %1: %2").arg(smooth).arg(difference)));
        }
    }

    // A resize or a zoom gives the shape a new size every frame: the tiles it needs are made
    // once, whatever the sizes, and the cache never passes its bound.
    void changingSizesReuseTheTiles()
    {
        const int before = CardShadow::cachedPictures();
        QImage image = canvas(QSize(1400, 1100), 1);
        QPainter p(&image);
        for (int step = 0; step < 120; ++step) {
            const qreal grow = step * 3.7;
            CardShadow::paint(p, QRectF(10, 10, 300 + grow, 200 + grow * 0.6), 36, QColor(0, 0, 0, 13), 20, QPointF(0, 20));
            CardShadow::paint(p, QRectF(20, 20, 120 + grow, 71), 28, QColor(0, 0, 0, 5), 6.5, QPointF(0, 11));
        }
        QVERIFY2(CardShadow::cachedPictures() - before <= 2, qPrintable(QString::number(CardShadow::cachedPictures() - before)));

        // Shapes too small to stretch keep a picture each, never past the bound.
        for (int edge = 1; edge < 200; ++edge)
            CardShadow::paint(p, QRectF(0, 0, edge, edge), edge / 3.0, QColor(0, 0, 0, edge), 30, QPointF());
        QVERIFY(CardShadow::cachedBytes() <= CardShadow::cacheLimitBytes);
    }
};

TAVO_TEST_MAIN(TestCardShadow)
#include "tst_cardshadow.moc"
