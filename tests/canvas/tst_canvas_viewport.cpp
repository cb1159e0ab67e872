/*
 * Checks the canvas viewport's arithmetic with table-driven Qt tests: zoom steps and their labels,
 * scale clamping, zooming about an anchor, the starting offset for a screen size, canvas-to-view
 * mapping, and bringing a frame into a room. Each _data slot fills rows that QTest runs one by one
 * through the slot of the same name, which reads them with QFETCH. Several tests check a result
 * twice: against fixed numbers, and by building viewports from it and mapping points through them.
 * The last two pairs check which notification payloads, given as a QVariantMap, are accepted and
 * what values they yield.
 */
#include "TestMain.h"
#include "categories/Notifications.h"
#include "canvas/CanvasViewport.h"

#include <QUuid>

// Registers std::optional<QSizeF> with Qt's meta-type system, which QTest::addColumn and QFETCH
// need for the screen column of defaultOffset_data.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestCanvasViewport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // From the default 0.75, each in step multiplies by 1.1 and each out step divides by 1.1,
    // within 0.2 to 1.0. For example, 0.75 × 1.1³ = 0.99825, and a fourth step would give about
    // 1.098, so it stops at 1.0.
    void zoomSteps_data()
    {
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("label");
        QTest::newRow("start") << true << 0 << 0.75 << "75%";
        QTest::newRow("in 1") << true << 1 << 0.825 << "82%";
        QTest::newRow("in 2") << true << 2 << 0.9075 << "90%";
        // The labels keep only the whole percent: 0.825 gives "82%", and 0.99825 gives "99%", not
        // "100%".
        QTest::newRow("in 3") << true << 3 << 0.99825 << "99%";
        QTest::newRow("in 4 reaches the ceiling") << true << 4 << 1.0 << "100%";
        QTest::newRow("in 6 stays there") << true << 6 << 1.0 << "100%";
        QTest::newRow("out 1") << false << 1 << 0.6818181818181818 << "68%";
        QTest::newRow("out 2") << false << 2 << 0.6198347107438017 << "61%";
        // 0.75 / 1.1¹³ ≈ 0.217 is still above the floor; one more step, about 0.197, is clamped to
        // 0.2 in the next row.
        QTest::newRow("out 13 just above the floor") << false << 13 << 0.75 * std::pow(0.9090909090909091, 13) << "21%";
        QTest::newRow("out 14 reaches the floor") << false << 14 << 0.2 << "20%";
        QTest::newRow("out 20 stays there") << false << 20 << 0.2 << "20%";
    }
    void zoomSteps()
    {
        QFETCH(bool, zoomIn);
        QFETCH(int, steps);
        QFETCH(double, scale);
        QFETCH(QString, label);
        qreal s = CanvasViewport::defaultScale;
        for (int i = 0; i < steps; ++i)
            s = CanvasViewport::zoomStep(s, zoomIn);
        // Repeated multiplication leaves rounding error, so the scale is compared within 1e-12
        // rather than exactly; on failure the message prints all 17 significant digits.
        QVERIFY2(qAbs(s - scale) < 1e-12, qPrintable(QString::number(s, 'g', 17)));
        QCOMPARE(CanvasViewport::zoomLabel(s), label);
    }

    // Out-of-range scales, negative ones included, are clamped into 0.2 to 1.0, not refused.
    void clamp_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("below") << 0.05 << 0.2;
        QTest::newRow("negative") << -3.0 << 0.2;
        QTest::newRow("floor") << 0.2 << 0.2;
        QTest::newRow("inside") << 0.5 << 0.5;
        QTest::newRow("ceiling") << 1.0 << 1.0;
        QTest::newRow("above") << 4.0 << 1.0;
    }
    void clamp()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(CanvasViewport::clampScale(in), out);
        // setScale is checked too, so a viewport keeps the same range as clampScale.
        CanvasViewport v;
        v.setScale(in);
        QCOMPARE(v.scale(), out);
    }

    // The canvas point under the anchor stays where it is, for any pair of scales.
    void anchoredZoom_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<double>("oldScale");
        QTest::addColumn<double>("newScale");
        QTest::addColumn<QPointF>("expected");
        // The anchor's canvas point is (anchor − offset) / oldScale = (3080, 1140). The new offset
        // puts that point back under the anchor: 960 − 3080 × 0.825 = −1581, and 540 − 1140 ×
        // 0.825 = −400.5.
        QTest::newRow("centre, zoom in") << QPointF(-1350, -315) << QPointF(960, 540) << 0.75 << 0.825 << QPointF(-1581, -400.5);
        QTest::newRow("centre, zoom out") << QPointF(-1350, -315) << QPointF(960, 540) << 0.75 << 0.6818181818181818
                                         << QPointF(-1140.0, -237.27272727272725);
        QTest::newRow("origin anchor") << QPointF(100, 50) << QPointF(0, 0) << 0.5 << 1.0 << QPointF(200, 100);
        // Equal scales leave the offset unchanged, whatever the anchor.
        QTest::newRow("same scale") << QPointF(7, 9) << QPointF(300, 200) << 0.4 << 0.4 << QPointF(7, 9);
    }
    void anchoredZoom()
    {
        QFETCH(QPointF, offset);
        QFETCH(QPointF, anchor);
        QFETCH(double, oldScale);
        QFETCH(double, newScale);
        QFETCH(QPointF, expected);
        const QPointF result = CanvasViewport::anchoredOffset(offset, anchor, oldScale, newScale);
        QVERIFY2(qAbs(result.x() - expected.x()) < 1e-9 && qAbs(result.y() - expected.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1, %2").arg(result.x(), 0, 'g', 17).arg(result.y(), 0, 'g', 17)));
        // Viewports built before and after the zoom must map the anchor to one canvas point and
        // back to the anchor.
        const CanvasViewport before(oldScale, offset);
        const CanvasViewport after(newScale, result);
        const QPointF canvasPoint = before.toCanvas(anchor);
        QVERIFY(qAbs(after.toView(canvasPoint).x() - anchor.x()) < 1e-9);
        QVERIFY(qAbs(after.toView(canvasPoint).y() - anchor.y()) < 1e-9);
    }

    void defaultOffset_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("screen");
        QTest::addColumn<QPointF>("offset");
        // A view point is the canvas point times the scale plus the offset. So the offset is the
        // screen centre minus 0.75 × (3080, 1140): 960 − 2310 = −1350 and 540 − 855 = −315.
        QTest::newRow("1920 x 1080") << std::optional<QSizeF>(QSizeF(1920, 1080)) << QPointF(-1350, -315);
        // Without a screen size, the 1920 × 1080 result is expected; the check below falls back to
        // the same size.
        QTest::newRow("no screen") << std::optional<QSizeF>() << QPointF(-1350, -315);
        QTest::newRow("1440 x 900") << std::optional<QSizeF>(QSizeF(1440, 900)) << QPointF(-1590, -405);
        QTest::newRow("2560 x 1440") << std::optional<QSizeF>(QSizeF(2560, 1440)) << QPointF(-1030, -135);
        QTest::newRow("1366 x 768") << std::optional<QSizeF>(QSizeF(1366, 768)) << QPointF(-1627, -471);
    }
    void defaultOffset()
    {
        QFETCH(std::optional<QSizeF>, screen);
        QFETCH(QPointF, offset);
        QCOMPARE(CanvasViewport::defaultOffset(screen), offset);
        // The welcome component's centre, 100 units lower, lands on the screen's centre.
        const CanvasViewport v(CanvasViewport::defaultScale, offset);
        const QSizeF size = screen.value_or(QSizeF(1920, 1080));
        QCOMPARE(v.toView(QPointF(3080, 1140)), QPointF(size.width() / 2, size.height() / 2));
    }

    void mapping()
    {
        // At scale 0.5 from offset (−1350, −315), the rect's corner (100, 200) maps to (50 − 1350,
        // 100 − 315) = (−1300, −215), and its size halves.
        const CanvasViewport v(0.5, QPointF(-1350, -315));
        QCOMPARE(v.viewRect(QRectF(100, 200, 1680, 500)), QRectF(-1300, -215, 840, 250));
        QCOMPARE(v.toCanvas(v.toView(QPointF(123, -45))), QPointF(123, -45));
        QCOMPARE(v.transform().map(QPointF(100, 200)), v.toView(QPointF(100, 200)));
        // The expected point fits half the given size minus (point − shift) times the scale: 500 −
        // 100 × 0.5 = 450, and 400 − (200 − 250) × 0.5 = 425.
        QCOMPARE(v.scrolledOffset(QSizeF(1000, 800), 100, 200, 0, 250), QPointF(450, 425));
    }

    // A frame is brought inside the room by the shortest move, along each axis on its own; one
    // larger than the room shows its top-left part.
    void offsetShowing_data()
    {
        QTest::addColumn<QRectF>("frame"); // canvas units, seen at scale 0.5 from offset (0, 0)
        QTest::addColumn<QPointF>("offset");
        // The room's right edge is at 960 and its bottom at 680; at scale 0.5 a 1680 × 500 frame
        // shows as 840 × 250.
        const QRectF room(40, 40, 920, 640);
        QTest::newRow("whole inside: no move") << QRectF(200, 200, 1680, 500) << QPointF(0, 0);
        QTest::newRow("at the room's top-left corner") << QRectF(80, 80, 1680, 500) << QPointF(0, 0);
        // Shown from x −860 with width 840, the frame ends at −20; a move of 900 puts its left
        // edge on the room's left at 40.
        QTest::newRow("out on the left") << QRectF(-1720, 200, 1680, 500) << QPointF(900, 0);
        QTest::newRow("out on the right") << QRectF(1000, 200, 1680, 500) << QPointF(-380, 0);
        QTest::newRow("out above and on the left") << QRectF(-400, -900, 1680, 500) << QPointF(240, 490);
        QTest::newRow("out below") << QRectF(200, 1200, 1680, 500) << QPointF(0, -170);
        // Shown 1000 wide, more than the room's 920, so its left edge goes to 40 instead: 300 −
        // 260.
        QTest::newRow("wider than the room, out on the right") << QRectF(600, 200, 2000, 500) << QPointF(-260, 0);
        QTest::newRow("taller than the room, out above") << QRectF(200, -600, 1680, 1600) << QPointF(0, 340);
        // Shown 800 tall from y 100, the frame cannot fit, so its top moves up to the room's top
        // at 40.
        QTest::newRow("taller than the room, its top inside") << QRectF(200, 200, 1680, 1600) << QPointF(0, -60);
    }
    void offsetShowing()
    {
        QFETCH(QRectF, frame);
        QFETCH(QPointF, offset);
        const QRectF room(40, 40, 920, 640);
        const CanvasViewport v(0.5, QPointF(0, 0));
        QCOMPARE(v.offsetShowing(frame, room), offset);
        const QRectF shown = CanvasViewport(0.5, offset).viewRect(frame);
        // Whatever the frame, its shown top-left never lies left of or above the room's top-left.
        QCOMPARE(shown.topLeft(), QPointF(std::max(shown.left(), room.left()), std::max(shown.top(), room.top())));
        // Only a frame that fits on both axes must end wholly inside the room.
        if (shown.width() <= room.width() && shown.height() <= room.height())
            QVERIFY(room.contains(shown));
    }

    // x and y are required and must be numbers of an int, 64-bit or real type. dx and dy are
    // optional and count as 0 when absent.
    void scrollToCategoryPayload_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("shift");
        // Wraps text as a QString variant, so those rows test a string holding digits rather than
        // a number.
        const auto s = [](const char *t) { return QVariant(QString::fromLatin1(t)); };
        QTest::newRow("integers") << QVariantMap{{"x", 100}, {"y", 200}, {"dy", 250}} << true << QPointF(100, 200) << QPointF(0, 250);
        QTest::newRow("reals") << QVariantMap{{"x", 1.5}, {"y", -2.25}, {"dx", 3.0}, {"dy", 4.5}} << true << QPointF(1.5, -2.25)
                               << QPointF(3, 4.5);
        QTest::newRow("64-bit integer") << QVariantMap{{"x", qint64(7)}, {"y", 8.0}} << true << QPointF(7, 8) << QPointF(0, 0);
        QTest::newRow("string x") << QVariantMap{{"x", s("100")}, {"y", 200}} << false << QPointF() << QPointF();
        QTest::newRow("missing y") << QVariantMap{{"x", 100}} << false << QPointF() << QPointF();
        QTest::newRow("bool y") << QVariantMap{{"x", 100}, {"y", true}} << false << QPointF() << QPointF();
        // A string in an optional shift does not refuse the payload; it is read as 0.
        QTest::newRow("string dy counts as 0") << QVariantMap{{"x", 1}, {"y", 2}, {"dy", s("250")}} << true << QPointF(1, 2)
                                               << QPointF(0, 0);
        QTest::newRow("empty") << QVariantMap() << false << QPointF() << QPointF();
    }
    void scrollToCategoryPayload()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, accepted);
        QFETCH(QPointF, point);
        QFETCH(QPointF, shift);
        const auto target = CategoriesNotifications::CanvasScrollToCategoryPayload::fromUserInfo(userInfo);
        QCOMPARE(target.has_value(), accepted);
        // A refused payload has no fields to check.
        if (!target)
            return;
        QCOMPARE(QPointF(target->x, target->y), point);
        QCOMPARE(QPointF(target->dx, target->dy), shift);
    }

    // Both dx and dy are required here. A non-number in either, including a UUID, refuses the
    // whole payload.
    void scrollDeltaPayload_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QPointF>("delta");
        QTest::newRow("integers") << QVariantMap{{"dx", 10}, {"dy", -20}} << true << QPointF(10, -20);
        QTest::newRow("reals") << QVariantMap{{"dx", 0.5}, {"dy", 1.25}} << true << QPointF(0.5, 1.25);
        QTest::newRow("mixed") << QVariantMap{{"dx", 3}, {"dy", 1.5}} << true << QPointF(3, 1.5);
        QTest::newRow("only dx") << QVariantMap{{"dx", 10}} << false << QPointF();
        QTest::newRow("string dy") << QVariantMap{{"dx", 10}, {"dy", QStringLiteral("5")}} << false << QPointF();
        QTest::newRow("uuid dx") << QVariantMap{{"dx", QUuid::createUuid()}, {"dy", 5}} << false << QPointF();
    }
    void scrollDeltaPayload()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, accepted);
        QFETCH(QPointF, delta);
        const auto result = CategoriesNotifications::CanvasScrollDeltaPayload::fromUserInfo(userInfo);
        QCOMPARE(result.has_value(), accepted);
        if (result)
            QCOMPARE(QPointF(result->dx, result->dy), delta);
    }
};

TAVO_TEST_MAIN(TestCanvasViewport)
#include "tst_canvas_viewport.moc"
