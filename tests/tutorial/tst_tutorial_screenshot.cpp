// Every card of the canvas tutorial at rest over the canvas, reached as a user reaches it (the
// first use of the canvas, then each card's Next button), on a real X display: every picture
// drawn (the keys of each step, the store's icon, each floating app logo), nothing the painter
// refused, no texts or buttons over one another, and no logo over a text or the button. Saved
// as "tutorial_card_<n>_<window>.png" in the working folder for a reviewer.
#include "ControlOverlaps.h"
#include "LogCapture.h"
#include "PainterWarnings.h"
#include "TestMain.h"
#include "TutorialCanvas.h"
#include "VirtualTime.h"
#include "tutorial/AppStoreContentView.h"
#include "tutorial/CanvasTutorialOverlayView.h"
#include "tutorial/CanvasTutorialStepWrapper.h"
#include "tutorial/FloatingAppIconsView.h"
#include "tutorial/TutorialButton.h"
#include "tutorial/TutorialCardSurface.h"
#include "tutorial/TutorialHoverFlag.h"
#include "tutorial/TutorialNavigationView.h"
#include "tutorial/TutorialVideoPlayer.h"
#include "Platform/Settings.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <functional>

using Phase = CanvasTutorialOverlayView::TutorialPhase;

namespace {
QRect rectIn(const QWidget *root, const QWidget *w)
{
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// The share of the pixels of area (in the window) that differ between the window drawn as it
// is and drawn again after takeAway: what was drawn there and went with it. Only that part of
// the window is drawn, twice.
qreal drawnShare(QWidget &window, const QRect &area, const std::function<void()> &takeAway, const std::function<void()> &restore)
{
    const QImage with = window.grab(area).toImage();
    takeAway();
    const QImage without = window.grab(area).toImage();
    restore();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QColor a = with.pixelColor(x, y);
            const QColor b = without.pixelColor(x, y);
            changed += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 30 ? 1 : 0;
        }
    const qsizetype total = qsizetype(with.width()) * with.height();
    return total > 0 ? qreal(changed) / total : 0;
}
}

class TutorialScreenshotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The videos are tested on their own (and playing they take most of a loaded machine's
        // time here): the steps show their placeholder.
        qputenv("QT_MEDIA_BACKEND", "none-in-this-test");
    }
    void init()
    {
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
    }

    void everyCardAtRest_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("1300x760, the canvas window's smallest") << QSize(1300, 760);
    }
    void everyCardAtRest()
    {
        QFETCH(QSize, window);
        PainterWarnings warnings;
        LogCapture::Scope log;
        // Virtual time: a loaded machine cannot catch a card's fade half-way.
        FakeScheduler clock;
        ManualAnimationDriver frames;
        Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
        auto forget = qScopeGuard([] { Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial); });
        TutorialCanvas canvas(window);
        QWidget &host = canvas.window;
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        canvas.setUp();

        // The first use of the canvas brings the tutorial.
        settleVirtualTime(clock, frames, 3000);
        CanvasTutorialOverlayView *tutorial = canvas.tutorial();
        QVERIFY(tutorial && tutorial->showContent());

        const QList<Phase> phases = CanvasTutorialOverlayView::allPhases();
        for (int n = 0; n < phases.size(); ++n) {
            const QString name = QStringLiteral("tutorial_card_%1_%2x%3").arg(n + 1).arg(window.width()).arg(window.height());
            QCOMPARE(tutorial->currentPhase(), phases[n]);
            settleVirtualTime(clock, frames, 1000);
            // The card before has faded out; the event loop a test lacks would delete it now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QImage shot = host.grab().toImage();
            QVERIFY(shot.save(QDir::current().filePath(name + QStringLiteral(".png"))));
            QVERIFY2(warnings.seen().isEmpty(), qPrintable(name + QLatin1Char(' ') + QString::fromUtf8(warnings.summary())));
            QVERIFY2(log.count(QStringLiteral("Missing image")) == 0, qPrintable(log.lines().join(u'\n')));
            // The step's video and the two halves of its hint row are drawn items too.
            QList<QWidget *> drawn;
            if (auto *step = qobject_cast<CanvasTutorialStepWrapper *>(tutorial->currentCard())) {
                drawn << step->content()->findChild<TutorialVideoPlayer *>();
                for (const char *part : {"iconArea", "textCard"})
                    drawn << step->content()->findChild<QWidget *>(QLatin1String(part));
                QVERIFY(!drawn.contains(nullptr));
            }
            const QStringList overlaps = overlappingControls(tutorial, drawn);
            QVERIFY2(overlaps.isEmpty(), qPrintable(name + QLatin1Char('\n') + overlaps.join(u'\n')));

            QWidget *card = tutorial->currentCard();
            QVERIFY(card);
            // Every picture on the card is drawn: taken away, its place changes.
            for (QLabel *picture : card->findChildren<QLabel *>()) {
                if (!picture->isVisibleTo(card) || picture->pixmap().isNull())
                    continue;
                const QPixmap kept = picture->pixmap();
                const qreal share = drawnShare(
                    host, rectIn(&host, picture), [picture] { picture->setPixmap(QPixmap()); }, [picture, kept] { picture->setPixmap(kept); });
                QVERIFY2(share > 0.05, qPrintable(name + QLatin1Char(' ') + picture->objectName()));
            }

            if (auto *storeCard = qobject_cast<AppStoreContentView *>(card))
                checkLogos(host, storeCard, name);

            if (n + 1 < phases.size()) {
                auto *step = qobject_cast<CanvasTutorialStepWrapper *>(card);
                QVERIFY(step);
                TutorialButton *next = step->navigation()->nextButton();
                QTest::mouseClick(next, Qt::LeftButton, {}, next->labelRect().center().toPoint());
                clock.runPending();
            }
        }
    }

    // Logos at the edges of the places they may take (their area's corners, turned and
    // floated furthest) reach past the logo area: each is still drawn whole, on none of the
    // card's texts. The area once cut them at its edge.
    void logosReachingPastTheirAreaAreDrawnWhole()
    {
        PainterWarnings warnings;
        TutorialHoverFlag browseHovered;
        TutorialHoverFlag cardHovered;
        const QList<FloatingIconPosition> edges{
            {0.1, 0.1, 55, -20, -8}, {0.9, 0.1, 55, 20, -8}, {0.1, 0.65, 55, 20, 8}, {0.9, 0.65, 55, -20, 8},
            {0.5, 0.1, 35, 0, -8},   {0.5, 0.65, 35, 0, 8},  {0.5, 0.4, 45, 10, 0},
        };
        QWidget host;
        host.resize(1000, 700);
        auto *storeCard = new AppStoreContentView([] {}, &browseHovered, &cardHovered, edges, CanvasTutorialOverlayView::appIcons(), &host);
        storeCard->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(storeCard->card()->height(), AppStoreContentView::maxCardHeight);
        QVERIFY(host.grab().save(QDir::current().filePath(QStringLiteral("tutorial_store_card_edges.png"))));
        checkLogos(host, storeCard, QStringLiteral("edges"));
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

private:
    // Each of the seven logos is drawn inside the card, whole (its middle and the room inside
    // each of its four edges), and on none of its texts or its button.
    static void checkLogos(QWidget &host, AppStoreContentView *storeCard, const QString &name)
    {
        FloatingAppIconsView *icons = storeCard->iconsView();
        const QList<FloatingIconPosition> positions = icons->positions();
        QCOMPARE(positions.size(), CanvasTutorialOverlayView::appIcons().size());
        const auto takeAway = [icons] { icons->setPositions({}); };
        const auto restore = [icons, positions] { icons->setPositions(positions); };

        const QRect card = rectIn(&host, storeCard->card());
        QList<QPair<QString, QRect>> others;
        for (QLabel *label : storeCard->card()->findChildren<QLabel *>())
            if (label->isVisibleTo(storeCard) && (!label->text().isEmpty() || !label->pixmap().isNull()))
                others.append({label->objectName(), rectIn(&host, label)});
        others.append({QStringLiteral("Install Apps"),
                       storeCard->installButton()->labelRect().translated(rectIn(&host, storeCard->installButton()).topLeft()).toRect()});
        for (int i = 0; i < positions.size(); ++i) {
            const FloatingIconPosition &p = positions[i];
            const QPointF centre = QPointF(icons->mapTo(&host, QPoint(0, 0))) + icons->centerInView(p);
            const QRectF square(centre - QPointF(p.size / 2, p.size / 2), QSizeF(p.size, p.size));
            const QRect drawn = QTransform()
                                    .translate(centre.x(), centre.y())
                                    .rotate(p.rotation)
                                    .translate(-centre.x(), -centre.y())
                                    .mapRect(square)
                                    .toAlignedRect();
            const QString logo = name + QLatin1Char(' ') + CanvasTutorialOverlayView::appIcons().at(i);
            QVERIFY2(card.contains(drawn), qPrintable(logo));
            for (const auto &[other, rect] : std::as_const(others))
                QVERIFY2(!drawn.intersects(rect), qPrintable(logo + QStringLiteral(" over ") + other));
            // Parts well inside the rounded square however it is turned: the middle, and a
            // strip inside each edge.
            const qreal s = p.size;
            const QList<QPair<QString, QRectF>> parts{
                {QStringLiteral("middle"), QRectF(-0.2 * s, -0.2 * s, 0.4 * s, 0.4 * s)},
                {QStringLiteral("top"), QRectF(-0.2 * s, -0.35 * s, 0.4 * s, 0.12 * s)},
                {QStringLiteral("bottom"), QRectF(-0.2 * s, 0.23 * s, 0.4 * s, 0.12 * s)},
                {QStringLiteral("left"), QRectF(-0.35 * s, -0.2 * s, 0.12 * s, 0.4 * s)},
                {QStringLiteral("right"), QRectF(0.23 * s, -0.2 * s, 0.12 * s, 0.4 * s)},
            };
            for (const auto &[part, rect] : parts)
                QVERIFY2(drawnShare(host, rect.translated(centre).toRect(), takeAway, restore) > 0.5,
                         qPrintable(logo + QStringLiteral(": its ") + part + QStringLiteral(" is not drawn")));
        }
    }
};

TAVO_TEST_MAIN(TutorialScreenshotTest)
#include "tst_tutorial_screenshot.moc"
