#include "ControlOverlaps.h"
#include "ManualAnimationDriver.h"
#include "PainterWarnings.h"
#include "ScreenWait.h"
#include "TaskViewFixture.h"
#include "TestMain.h"
#include "VirtualTime.h"
#include "categories/CanvasTaskItemView.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryCardGrid.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryTitleEdit.h"
#include "categories/CategoryView.h"
#include "categories/TaskWebContentView.h"
#include "model/CategoryData.h"
#include "categories/TaskCardView.h"
#include "theme/Color.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

// A column of canvas task cards in each state, and expanded cards, hosted the way the canvas
// hosts them (a widget inside a graphics proxy) on a real X display, saved as a screenshot in the
// test's working folder.
class CanvasCardsScreenshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnOfCards()
    {
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
        TaskViewFixture f;
        // Virtual time, moved on as the screen would see it (the progress bars too), so a loaded
        // machine cannot catch a fade or the hover half-way.
        ManualAnimationDriver frames;

        struct Row {
            QString title;
            StreamStatus status;
            int apps;
            std::optional<QString> time;
        };
        const QList<Row> rows{
            {QStringLiteral("Plan the team offsite"), StreamStatus::Idle, 0, std::nullopt},
            {QStringLiteral("Summarise the quarterly report for the board"), StreamStatus::Streaming, 2, QStringLiteral("00:12:40")},
            {QStringLiteral("Draft a reply to the design review and book a follow-up meeting with everyone involved"),
             StreamStatus::Completed, 4, QStringLiteral("01:05:00")},
            {QStringLiteral("Collect the open tickets"), StreamStatus::Failed, 7, QStringLiteral("00:03:10")},
            {QStringLiteral("Hovered: compare vendor quotes"), StreamStatus::Completed, 1, QStringLiteral("00:45:00")},
        };
        QList<TaskData *> tasks;
        for (const Row &r : rows) {
            TaskData *t = f.makeTask(r.title, r.status);
            t->setApps(f.makeApps(r.apps));
            t->setTimeRemaining(r.time);
            tasks << t;
        }
        f.context->save();

        auto *column = new QWidget;
        column->setAttribute(Qt::WA_TranslucentBackground);
        column->resize(1040, 1000);
        QList<QWidget *> cards;
        for (int i = 0; i < tasks.size(); ++i) {
            auto *card = new TaskCardView(tasks[i], f.context, column);
            const int x = 20 + (i % 4) * (TaskCardView::cardSize.width() + 28);
            const int y = 20 + (i / 4) * (TaskCardView::cardSize.height() + 28);
            card->setCardGeometry(QRect(QPoint(x, y), TaskCardView::cardSize));
            cards << card;
        }
        const QList<int> expandedRows{0, 1, 3};
        for (int i = 0; i < expandedRows.size(); ++i) {
            auto *card = new CanvasTaskItemView(tasks[expandedRows[i]], 0, false, f.context, column);
            card->setCardGeometry(QRect(QPoint(20 + TaskCardView::cardSize.width() + 28, 20 + TaskCardView::cardSize.height() + 28 + i * 108),
                                        CanvasTaskItemView::cardSize));
            cards << card;
        }

        QGraphicsScene scene;
        scene.setBackgroundBrush(Color::appBackground());
        QGraphicsProxyWidget *proxy = scene.addWidget(column);
        proxy->setAcceptHoverEvents(true);
        QGraphicsView view(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        view.resize(1080, 1040);
        view.setSceneRect(QRectF(QPointF(-20, -20), QSizeF(1080, 1040)));
        view.move(0, 0);
        // The display's pointer stays clear of the view: a window of another test mapped under
        // it would send the view a Leave, and the hovered card would drop its hover half-way.
        // (This test holds the display's input lock: nothing else moves the pointer.)
        const QPoint away = view.screen()->geometry().bottomRight();
        QCursor::setPos(view.screen(), away);
        QVERIFY(ScreenWait::shows([&] { return QCursor::pos(view.screen()) == away; }, 5000));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY2(!view.frameGeometry().contains(away), "the screen is too small to keep the pointer clear of the view");
        settleVirtualTime(f.clock, frames, 700); // the appear work, fades and icon checks

        // The fifth card under the pointer, through the view and the proxy: lifted, with its
        // delete button.
        auto *hovered = static_cast<TaskCardView *>(cards[4]);
        const QPointF centre = proxy->mapToScene(QPointF(hovered->geometry().topLeft() + hovered->cardRect().center()));
        // Through the window, not the shared display's pointer, which other tests' windows may cover.
        QTest::mouseMove(view.windowHandle(), view.viewport()->mapTo(&view, view.mapFromScene(centre)));
        QTRY_VERIFY(hovered->isHovered());
        settleVirtualTime(f.clock, frames, 500);
        QCOMPARE(hovered->currentHoverScale(), TaskCardView::hoverScale);
        QVERIFY(hovered->showsDeleteButton());

        const QImage image = view.grab().toImage();
        const QColor background = Color::appBackground();
        for (QWidget *card : std::as_const(cards)) {
            // Every card is drawn: along its middle line its colours differ from the canvas.
            const QRect r(view.mapFromScene(proxy->mapToScene(QPointF(card->geometry().topLeft()))), card->size());
            int differing = 0;
            for (int x = r.left() + 20; x < r.right() - 20; x += 4)
                differing += QColor(image.pixel(x, r.center().y())) != background ? 1 : 0;
            QVERIFY2(differing > 20, qPrintable(card->metaObject()->className()));
        }

        QScreen *screen = view.screen();
        const QPixmap shot = screen->grabWindow(0);
        QVERIFY(!shot.isNull());
        const QString path = QDir::current().filePath(QStringLiteral("canvas_task_cards.png"));
        QVERIFY(shot.save(path));
        QVERIFY(QFileInfo(path).size() > 0);
        view.hide();
    }

    // A category column at rest after its transitions have run (a task opened into the detail
    // area, the title edited): everything stands in its place, fully drawn, with every picture
    // found, nothing the painter refused and no texts or buttons over one another, and the
    // screenshot shows it.
    void categoryColumnAtRest()
    {
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
        PainterWarnings warnings;
        TaskViewFixture f;
        // Virtual time, so a loaded machine cannot catch a transition half-way.
        ManualAnimationDriver frames;
        auto settle = [&] {
            for (int i = 0; i < 4; ++i) {
                f.clock.advance(500);
                frames.advanceBy(500);
                QCoreApplication::processEvents();
            }
        };
        auto *category = new CategoryData(QUuid::createUuid(), QStringLiteral("Work"), f.clock.now(), 0, 0);
        f.context->insert(category);
        QList<TaskData *> tasks;
        for (int i = 0; i < 3; ++i) {
            TaskData *t = f.makeTask(QStringLiteral("Task %1").arg(i + 1), i == 1 ? StreamStatus::Streaming : StreamStatus::Completed);
            t->setApps(f.makeApps(i + 1));
            f.context->insert(t);
            t->setCategory(category);
            f.clock.advance(1000);
            tasks << t;
        }
        f.context->save();

        auto *column = new CategoryView(CategoryModel(category), nullptr, f.context);
        QGraphicsScene scene;
        scene.setBackgroundBrush(Color::appBackground());
        QGraphicsProxyWidget *proxy = scene.addWidget(column);
        QGraphicsView view(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.resize(1000, 1000);
        view.setSceneRect(QRectF(-20, -20, 2000, 2000));
        view.scale(0.55, 0.55);
        view.move(0, 0);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        column->titleEdit()->start();
        settle();
        column->titleEdit()->setEditingText(QStringLiteral("Work in progress"));
        column->titleEdit()->commit();
        column->detailMode()->handleTaskTap(tasks[0]);
        settle();
        QCOMPARE(column->detailMode()->selectedTasks().size(), 1);
        const QUuid id = tasks[0]->id();
        QCOMPARE(column->detailArea()->detailRowOpacity(id), 1.0);
        QCOMPARE(column->detailArea()->detailRowOffset(id), 0.0);
        QCOMPARE(column->titleEdit()->editorPresence(), 0.0);

        QVERIFY(!column->titleEdit()->label()->isHidden());
        QVERIFY(column->titleEdit()->editor()->isHidden());
        // The canvas gives the component the height the column asks for.
        proxy->setMinimumSize(column->size());
        proxy->setMaximumSize(column->size());
        proxy->resize(column->size());
        settle();
        const QImage image = view.grab().toImage();
        const QColor canvas = Color::appBackground();
        // The column's own fill, where nothing stands on it (left of the title).
        const QColor fill = image.pixelColor(view.mapFromScene(proxy->mapToScene(QPointF(60, 12))));
        auto drawn = [&](QWidget *w, qreal share) {
            // Along its middle line its colours differ from the column's fill.
            const QRect r = view.mapFromScene(proxy->mapToScene(QRectF(w->geometry()))).boundingRect();
            int differing = 0;
            int looked = 0;
            for (int x = r.left() + 4; x < r.right() - 4; x += 2, ++looked)
                differing += image.pixelColor(x, r.center().y()) != fill && image.pixelColor(x, r.center().y()) != canvas ? 1 : 0;
            return looked > 0 && differing > looked * share;
        };
        QVERIFY(drawn(column->detailArea()->detailCard(id), 0.5));
        QVERIFY(drawn(column->detailArea()->webContent(id), 0.5));
        QVERIFY(drawn(column->titleEdit()->label(), 0.1));
        for (QWidget *card : column->cardGrid()->cardViews())
            QVERIFY(drawn(card, 0.5));

        const QPixmap shot = view.screen()->grabWindow(0);
        QVERIFY(!shot.isNull());
        const QString path = QDir::current().filePath(QStringLiteral("category_column.png"));
        QVERIFY(shot.save(path));
        view.hide();
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
        QVERIFY2(f.log().filter(QStringLiteral("Missing image")).isEmpty(), qPrintable(f.log().join(u'\n')));
        QList<QWidget *> items{column->detailArea()->detailCard(id), column->detailArea()->webContent(id)};
        for (TaskCardView *card : column->cardGrid()->cardViews())
            items << card;
        const QStringList overlaps = overlappingControls(column, items);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
    }
};

TAVO_TEST_MAIN(CanvasCardsScreenshotTest)
#include "tst_canvascards_screenshot.moc"
