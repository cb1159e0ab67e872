#include "FakeScheduler.h"
#include "PaintCounter.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "theme/BackdropBlur.h"
#include "theme/BlurredGradientBackground.h"
#include "theme/CircleButton.h"
#include "theme/CustomToggle.h"
#include "theme/HoverScaleEffectModifier.h"
#include "theme/LineSpacedLabel.h"
#include "theme/NebulaBackgroundView.h"
#include "theme/ScaleEffect.h"
#include "theme/TavoButtonStyle.h"
#include "theme/TavoCircleLoading.h"
#include "theme/TavoProgressView.h"

#include "theme/BackgroundModifiers.h"
#include "theme/Color.h"
#include "theme/Materials.h"
#include "theme/Notifications.h"

#include <QLabel>
#include <QSignalSpy>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

// Geometry and state of the shared controls, and the nebula's one notification.
class TestThemeControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A rounded background is copied from a picture drawn once: the copy stands where the shape
    // drawn in place would, to the pixel, wherever it starts within a pixel and at any scale of
    // the screen, the first time and from the cache.
    void roundedBackgroundStandsWhereItIsDrawn_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("on whole pixels") << 1.0 << QPointF(0, 0) << QRectF(10, 10, 120, 80);
        QTest::newRow("within pixels") << 1.0 << QPointF(0.5, 0.25) << QRectF(10.5, 10, 120.25, 80.5);
        QTest::newRow("at twice the scale") << 2.0 << QPointF(3, 0.75) << QRectF(7.25, 5, 100, 60.5);
    }
    void roundedBackgroundStandsWhereItIsDrawn()
    {
        QFETCH(qreal, dpr);
        QFETCH(QPointF, moved);
        QFETCH(QRectF, rect);
        const RoundedBackground background{14, QColor(40, 90, 200, 120), QColor(10, 10, 10, 200), 1.5, 0.5};
        auto canvas = [dpr] {
            QImage image(QSize(200, 140) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            return image;
        };
        QImage expected = canvas();
        {
            QPainter p(&expected);
            p.translate(moved);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(rect, 14, 14);
            p.fillPath(shape, Materials::regular());
            p.fillPath(shape, background.fill);
            p.setPen(QPen(background.border, 1.5));
            QPainterPath line;
            line.addRoundedRect(rect.adjusted(1.25, 1.25, -1.25, -1.25), 12.75, 12.75);
            p.drawPath(line);
        }
        for (int time = 0; time < 2; ++time) {
            QImage got = canvas();
            QPainter p(&got);
            p.translate(moved);
            background.paint(p, rect);
            p.end();
            for (int y = 0; y < got.height(); ++y) {
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb a = got.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                              std::abs(qAlpha(a) - qAlpha(b))});
                    if (off > 3)
                        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2), time %3: %4 against %5").arg(x).arg(y).arg(time).arg(a, 8, 16).arg(b, 8, 16)));
                }
            }
        }
    }

    // Wrapped lines stand the given spacing further apart than the font's own lines, and the
    // label tells its layout so; the text stays the plain text it was given.
    void lineSpacedLabelSpreadsItsLines_data()
    {
        QTest::addColumn<qreal>("spacing");
        QTest::newRow("3 pt") << 3.0;
        QTest::newRow("4 pt") << 4.0;
    }
    void lineSpacedLabelSpreadsItsLines()
    {
        QFETCH(qreal, spacing);
        const QString text = QStringLiteral("Install your favorite productivity apps and start building your infinite canvas");
        LineSpacedLabel spaced(text, spacing);
        LineSpacedLabel tight(text, 0);
        QCOMPARE(spaced.text(), text);
        QVERIFY(spaced.hasHeightForWidth());
        const qreal line = QFontMetricsF(spaced.font()).lineSpacing();
        const qreal oneLine = tight.textHeight(100000);
        QVERIFY(qAbs(spaced.textHeight(100000) - oneLine) < 0.01); // one line: no extra room
        const int width = 120;
        const qreal lines = std::round(tight.textHeight(width) / line);
        QVERIFY(lines >= 3);
        QVERIFY(qAbs(spaced.textHeight(width) - tight.textHeight(width) - (lines - 1) * spacing) < 0.01);
        spaced.setContentsMargins(12, 0, 12, 0);
        QCOMPARE(spaced.heightForWidth(width + 24), int(std::ceil(spaced.textHeight(width))));

        // Drawn, the ink reaches lower by the added room.
        auto inkBottom = [&](LineSpacedLabel &label) {
            label.setContentsMargins(0, 0, 0, 0);
            label.resize(width, label.heightForWidth(width));
            const QImage image = label.grab().toImage();
            for (int y = image.height() - 1; y >= 0; --y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 128)
                        return y;
            return -1;
        };
        const int grown = inkBottom(spaced) - inkBottom(tight);
        QVERIFY2(qAbs(grown - (lines - 1) * spacing) <= 1, qPrintable(QString::number(grown)));
    }

    // Its minimum height is that of its lines at the width its layout gives it: measured at
    // eight characters, it asked a layout for six times the room its lines take. It asks to be
    // no narrower than its widest word.
    void lineSpacedLabelIsAsTallAsItsLinesAtItsWidth()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new LineSpacedLabel(QStringLiteral("Install your favorite productivity apps and start building your infinite canvas"), 4);
        layout->addWidget(label);
        window.show();
        for (const int width : {360, 180}) {
            window.resize(width, 400);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(label->width(), width);
            QCOMPARE(label->minimumSizeHint().height(), label->heightForWidth(width));
            QCOMPARE(window.minimumSizeHint().height(), label->heightForWidth(width));
        }
        QVERIFY(label->heightForWidth(180) > label->heightForWidth(360));
        QVERIFY(label->minimumSizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("productivity")));
    }

    void switchFlipsOnTheSwitchNotTheLabel()
    {
        CustomToggle toggle(QStringLiteral("Dynamic App"), CustomToggleStyle{20, 12, 8, 4});
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QSignalSpy spy(&toggle, &CustomToggle::toggled);

        QTest::mouseClick(toggle.label(), Qt::LeftButton);
        QCOMPARE(toggle.isOn(), false);
        QCOMPARE(spy.count(), 0);

        QWidget *sw = toggle.childAt(toggle.switchGeometry().center());
        QVERIFY(sw && sw != toggle.label());
        QTest::mouseClick(sw, Qt::LeftButton);
        QCOMPARE(toggle.isOn(), true);
        QCOMPARE(spy.count(), 1);
        // The knob settles 4 pt right of the track's centre when on ...
        QTRY_VERIFY(qAbs(toggle.knobOffset() - 4.0) < 0.01);
        QTest::mouseClick(sw, Qt::LeftButton);
        QCOMPARE(toggle.isOn(), false);
        // ... and 4 pt left when off.
        QTRY_VERIFY(qAbs(toggle.knobOffset() + 4.0) < 0.01);
        QTRY_COMPARE(toggle.trackFill(), Color::controlFill());
        QCOMPARE(spy.count(), 2);
    }

    void circleButtonSizes_data()
    {
        QTest::addColumn<bool>("withLabel");
        QTest::addColumn<double>("size"); // 0: none given
        QTest::addColumn<double>("diameter");
        QTest::newRow("label, no size") << true << 0.0 << 56.0;
        QTest::newRow("no label, no size") << false << 0.0 << 24.0;
        QTest::newRow("label and size") << true << 40.0 << 40.0;
        QTest::newRow("size, no label") << false << 32.0 << 32.0;
    }
    void circleButtonSizes()
    {
        QFETCH(bool, withLabel);
        QFETCH(double, size);
        QFETCH(double, diameter);
        const auto label = withLabel ? std::optional<QString>(QStringLiteral("Apps")) : std::nullopt;
        const auto givenSize = size > 0 ? std::optional<qreal>(size) : std::nullopt;
        CircleButton button(QStringLiteral("btn_canvas"), nullptr, label, givenSize, {});
        button.resize(button.sizeHint());
        QCOMPARE(button.circleRect().width(), diameter);
        QCOMPARE(button.circleRect().height(), diameter);
        QCOMPARE(button.iconRect().width(), diameter / 2);
        QCOMPARE(button.iconRect().center(), button.circleRect().center());
        if (withLabel) {
            // The caption sits spacingL (16) below the circle.
            QCOMPARE(button.captionRect().top() - button.circleRect().bottom(), 16.0);
            QCOMPARE(button.sizeHint().height(), qRound(diameter + 16 + button.captionRect().height()));
        } else {
            QVERIFY(button.captionRect().isEmpty());
            QCOMPARE(button.sizeHint(), QSize(int(diameter), int(diameter)));
        }
    }

    void circleButtonRunsItsActionOnce()
    {
        int runs = 0;
        CircleButton button(QString(), nullptr, std::nullopt, std::nullopt, [&] { ++runs; });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.circleRect().center().toPoint());
        QCOMPARE(runs, 1);
    }

    void circleButtonCustomViewFillsTheCircle()
    {
        auto *custom = new QLabel(QStringLiteral("A"));
        CircleButton button(QStringLiteral("btn_canvas"), custom, std::nullopt, 40.0, {});
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(QRectF(custom->geometry()), button.circleRect());
        QVERIFY(!custom->mask().isEmpty());
        QVERIFY(!custom->mask().contains(QPoint(1, 1))); // the corner is clipped away
    }

    void hoverAndPressTargets()
    {
        QPushButton button(QStringLiteral("Go"));
        auto *hover = HoverScaleEffectModifier::apply(&button, 1.1);
        auto *press = TavoButtonStyle::apply(&button);
        QCOMPARE(hover->targetScale(), 1.0);
        hover->setHovered(true);
        QCOMPARE(hover->targetScale(), 1.1);
        QTRY_VERIFY(qAbs(hover->currentScale() - 1.1) < 1e-6);
        hover->setHovered(false);
        QTRY_VERIFY(qAbs(hover->currentScale() - 1.0) < 1e-6);
        // Back at rest the button draws without an effect again.
        QTRY_VERIFY(!button.graphicsEffect());

        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(press->isPressed());
        QCOMPARE(press->targetScale(), 0.98);
        QCOMPARE(press->targetOpacity(), 0.9);
        QTRY_VERIFY(qAbs(press->pressProgress() - 1.0) < 1e-6);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QVERIFY(!press->isPressed());
        QTRY_VERIFY(qAbs(press->pressProgress()) < 1e-6);
    }

    void progressBarExtent()
    {
        TavoProgressViewStyle still{false, true, true};
        QCOMPARE(still.gradientExtent(1.0), std::make_pair(qreal(-0.5), qreal(0.5)));
        TavoProgressViewStyle idle{true, false, false};
        QCOMPARE(idle.gradientExtent(1.0), std::make_pair(qreal(-0.5), qreal(0.5)));
        TavoProgressViewStyle moving{true, true, false};
        QCOMPARE(moving.gradientExtent(800000000.0), std::make_pair(qreal(-0.5), qreal(0.5)));
        QCOMPARE(moving.gradientExtent(800000001.0), std::make_pair(qreal(0.5), qreal(1.5)));

        TavoProgressView view;
        view.resize(300, 8);
        QCOMPARE(view.barWidth(), 0.0);
        view.setFractionCompleted(0.5);
        QCOMPARE(view.barWidth(), 150.0);
        view.setFractionCompleted(std::nan(""));
        QCOMPARE(view.barWidth(), 0.0);
    }

    void circleLoadingSizes()
    {
        TavoCircleLoading loading(20);
        QCOMPARE(loading.sizeHint(), QSize(20, 20));
        QCOMPARE(loading.arcSize(), 16.0);
        QCOMPARE(loading.tint(), Color::accentBlue());
        TavoCircleLoading tinted(20, QColor(Qt::red));
        QCOMPARE(tinted.tint(), QColor(Qt::red));
    }

    void nebulaPostsOnceAfterItsFirstAppearance()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        const QString name = ThemeNotifications::NebulaAnimationFinished;
        NebulaBackgroundView nebula;
        nebula.resize(800, 600);
        QCOMPARE(nebula.scale(), 2.0);
        QVERIFY(!NebulaBackgroundView::hasFinished());

        nebula.show();
        clock.advance(999);
        QCOMPARE(spy.count(name), 0);
        QVERIFY(nebula.scale() < 1.01 && nebula.scale() > 1.0);
        clock.advance(1);
        QCOMPARE(spy.count(name), 1);
        QCOMPARE(nebula.scale(), 1.0);
        QVERIFY(nebula.notificationSent());
        QVERIFY(NebulaBackgroundView::hasFinished());
        QVERIFY(!CanvasNebulaBackgroundView::hasFinished());

        // A second appearance of the same view posts nothing.
        nebula.hide();
        nebula.show();
        clock.advance(3000);
        QCOMPARE(spy.count(name), 1);
        QCOMPARE(spy.named(name).first().userInfo, QVariantMap());

        // The canvas twin posts its own name.
        CanvasNebulaBackgroundView canvas;
        canvas.show();
        clock.advance(1000);
        QCOMPARE(spy.count(ThemeNotifications::CanvasNebulaAnimationFinished), 1);
        QCOMPARE(spy.count(name), 1);
    }

    // The entrance is drawn at the display's rate, the slow drift after it ten times a second,
    // and never under a frosted card over it once the card has its picture: the card's content
    // does not paint again for it, and what paints above it does not make it compose its
    // picture again.
    void nebulaDriftIsCheapAtRest()
    {
        FakeScheduler clock;
        QWidget host;
        host.resize(800, 600);
        auto *nebula = new CanvasNebulaBackgroundView(&host);
        nebula->setGeometry(host.rect());
        auto *card = new QWidget(&host);
        card->setGeometry(200, 150, 400, 300);
        auto *frost = new BackdropBlur(card);
        frost->setOpaqueShape(36);
        auto *content = new QLabel(QStringLiteral("Step"), card);
        content->setGeometry(50, 50, 300, 200);
        nebula->setCoveredBy(card);
        PaintCounter counter;
        counter.watch(nebula);
        counter.watch(content);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(nebula->frameIntervalMs(), NebulaView::entranceFrameMs);
        // Until the card has its picture, the nebula shows through it.
        QVERIFY(!frost->isReady());
        QCOMPARE(nebula->frameRegion(), QRegion(nebula->rect()));
        const auto run = [&](int ms) {
            for (int t = 0; t < ms; t += 16) {
                clock.advance(16);
                QCoreApplication::processEvents();
            }
        };
        run(1008);
        QVERIFY(frost->isReady());
        QVERIFY2(counter.paints[nebula] >= 40, qPrintable(QString::number(counter.paints[nebula])));
        QCOMPARE(nebula->frameIntervalMs(), NebulaView::restFrameMs);

        counter.paints.clear();
        run(2000);
        QVERIFY2(counter.paints[nebula] >= 15 && counter.paints[nebula] <= 21, qPrintable(QString::number(counter.paints[nebula])));
        QCOMPARE(counter.paints[content], 0);
        // A widget above that paints between two frames (a playing video) shows the nebula's
        // frame as it is: nothing is composed again until the next frame is due.
        const int composed = nebula->composedFrames();
        const int nebulaPaints = counter.paints[nebula];
        for (int i = 0; i < 3; ++i) {
            content->update();
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.paints[nebula], nebulaPaints + 3);
        QCOMPARE(nebula->composedFrames(), composed);
        run(NebulaView::restFrameMs);
        QCOMPARE(nebula->composedFrames(), composed + 1);
        // Outside the card and in its rounded corners the nebula is drawn; inside, not.
        const QRegion frame = nebula->frameRegion();
        QVERIFY(frame.contains(QPoint(100, 100)));
        QVERIFY(frame.contains(QPoint(202, 152)));
        QVERIFY(!frame.contains(QPoint(400, 300)));
        // Uncovered (the card hidden), it draws all of itself.
        card->hide();
        QCOMPARE(nebula->frameRegion(), QRegion(nebula->rect()));
        host.hide();
        QCOMPARE(nebula->frameIntervalMs(), 0);
    }

    void nebulaGeometry()
    {
        NebulaBackgroundView nebula;
        CanvasNebulaBackgroundView canvas;
        QCOMPARE(nebula.blobs().size(), size_t(4));
        QCOMPARE(nebula.blobs()[0].size, 700.0);
        QCOMPARE(canvas.blobs()[1].size, 550.0);
        QVERIFY(qAbs(nebula.blobs()[0].color.alphaF() - 0.3) < 0.005);
        QVERIFY(qAbs(canvas.blobs()[0].color.alphaF() - 0.1) < 0.005);
        // When 0.05 t + i is a multiple of 2 pi, blob i lies 40 pt right of its rest point.
        const double t = (2 * M_PI * 3 - 1) / 0.05;
        const QPointF c = nebula.blobCenter(1, QSizeF(1000, 800), t);
        QVERIFY(qAbs(c.x() - (500 + 200 + 40)) < 1e-6);
        QVERIFY(qAbs(c.y() - (400 - 100)) < 1e-6);
        QVERIFY(qAbs(NebulaView::hueRotation(2, 40.0) - 100.0) < 1e-9);
    }

    void controlsRender()
    {
        // Every control paints without trouble, offscreen.
        QWidget host;
        host.resize(400, 300);
        auto *bg = new BlurredGradientBackground(1, 68, 0.3, &host);
        bg->resize(400, 300);
        auto *nebula = new NebulaBackgroundView(&host);
        nebula->resize(400, 300);
        new CircleButton(QStringLiteral("btn_canvas"), nullptr, QStringLiteral("Canvas"), std::nullopt, {}, &host);
        new TavoCircleLoading(20, std::nullopt, &host);
        auto *progress = new TavoProgressView(&host);
        progress->setFractionCompleted(0.4);
        new CustomToggle(QStringLiteral("Switch"), CustomToggleStyle{26, 16, 12, 6}, &host);
        const QImage picture = host.grab().toImage();
        QCOMPARE(picture.size(), QSize(400, 300));
    }

    // A scaled widget draws afresh only the part being painted: a child that changes (a video
    // on a hovered card) does not make its large neighbour paint again, and the window shows
    // the child's new face.
    void scaledWidgetRedrawsOnlyWhatChanged()
    {
        QWidget host;
        host.resize(300, 200);
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(Qt::black));
        auto *card = new QWidget(&host);
        card->setGeometry(50, 50, 200, 100);
        auto *large = new QWidget(card);
        large->setGeometry(0, 0, 200, 60);
        large->setAutoFillBackground(true);
        large->setPalette(QPalette(Qt::white));
        auto *small = new QWidget(card);
        small->setGeometry(80, 70, 40, 20);
        small->setAutoFillBackground(true);
        small->setPalette(QPalette(Qt::red));
        ScaleEffect::of(card)->setScale(QStringLiteral("hover"), 1.05);
        PaintCounter counter;
        counter.watch(large);
        counter.watch(small);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        QVERIFY(counter.paints[large] > 0);

        counter.paints.clear();
        for (int i = 0; i < 3; ++i) {
            small->update();
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.paints[small], 3);
        QCOMPARE(counter.paints[large], 0);

        small->setPalette(QPalette(Qt::blue));
        QCoreApplication::processEvents();
        // What the window shows (its own buffer, not a fresh rendering): the small child's
        // centre, scaled about the card's centre, is blue now; the large one is still white.
        const QImage shown = host.screen()->grabWindow(host.winId()).toImage();
        QVERIFY(!shown.isNull());
        const QPointF centre(150, 100);
        const auto at = [&](QPointF p) { return (centre + (p - centre) * 1.05).toPoint(); };
        QCOMPARE(shown.pixelColor(at(QPointF(150, 130))), QColor(Qt::blue));
        QCOMPARE(shown.pixelColor(at(QPointF(150, 80))), QColor(Qt::white));
    }

    void fadingWidgetShowsItsCurrentFace()
    {
        // The fade keeps its drawing buffer between frames: each frame must show what the
        // widget draws now, over a cleared buffer, whatever it drew or measured before.
        QWidget host;
        host.resize(120, 80);
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(Qt::black));
        auto *card = new QWidget(&host);
        card->setAutoFillBackground(true);
        card->resize(40, 40);
        auto *effect = ScaleEffect::of(card);
        effect->setOpacity(QStringLiteral("fade"), 0.5);
        const auto frame = [&](const QColor &colour) {
            card->setPalette(QPalette(colour));
            return host.grab().toImage();
        };
        const QImage first = frame(Qt::red);
        QVERIFY(qAbs(first.pixelColor(20, 20).red() - 128) <= 2);
        card->resize(100, 60);
        const QImage second = frame(Qt::blue);
        for (const QPoint &at : {QPoint(20, 20), QPoint(90, 50)}) {
            const QColor c = second.pixelColor(at);
            QCOMPARE(c.red(), 0);
            QVERIFY(qAbs(c.blue() - 128) <= 2);
        }
        card->setAttribute(Qt::WA_NoSystemBackground);
        card->setAutoFillBackground(false);
        const QImage third = frame(Qt::green);
        QCOMPARE(third.pixelColor(20, 20), QColor(Qt::black)); // nothing left from the last frame
    }
};

TAVO_TEST_MAIN(TestThemeControls)
#include "tst_theme_controls.moc"
