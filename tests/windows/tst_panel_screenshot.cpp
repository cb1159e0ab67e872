#include "AssistantStandin.h"
#include "ControlOverlaps.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "VirtualTime.h"
#include "TestMain.h"
#include "PainterWarnings.h"
#include "CoordinatorFixture.h"
#include "TranscriptRoad.h"
#include "Platform/Settings.h"
#include "categories/TaskItemView.h"
#include "categories/ViewSummaryButton.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "shell/Notifications.h"
#include "theme/CircleButton.h"
#include "theme/ScaleEffect.h"
#include "windows/EmptyStateButton.h"
#include "windows/EmptyStateCard.h"
#include "windows/FloatingPanelState.h"
#include "windows/FloatingPanelView.h"
#include "windows/PanelWindowManager.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <cmath>

namespace {
// The coordinator's windows: the product's floating panel and transcript panel, the others
// recorded.
class PanelRoadWindows : public RealTranscriptFactory {
public:
    std::unique_ptr<PanelWindowPort> makePanel(ModelContainer *container) override
    {
        return ProductWindowFactory(CanvasServices()).makePanel(container);
    }
};

// The panel view on screen, or none.
FloatingPanelView *shownPanel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FloatingPanel") && w->isVisible())
            if (auto *view = w->findChild<FloatingPanelView *>())
                return view;
    return nullptr;
}

// The share of points along the inner edges of a rectangle (inset a little, the rounded
// corners left out, and what cards drawn over it cover) that are drawn light. A card drawn whole
// is light all round; cut off, or not drawn, it shows the transparent panel along the missing
// edges.
double lightEdges(const QImage &image, const QRectF &rect, qreal corner, const QList<QRectF> &covered = {})
{
    const QRectF r = rect.adjusted(4, 4, -4, -4);
    int light = 0, all = 0;
    auto sample = [&](QPointF p) {
        for (const QRectF &over : covered)
            if (over.contains(p))
                return;
        const QPoint q = p.toPoint();
        ++all;
        if (image.rect().contains(q)) {
            const QRgb c = image.pixel(q);
            light += qAlpha(c) > 140 && qGray(c) > 150;
        }
    };
    for (qreal x = r.left() + corner; x <= r.right() - corner; x += 3) {
        sample({x, r.top()});
        sample({x, r.bottom()});
    }
    for (qreal y = r.top() + corner; y <= r.bottom() - corner; y += 3) {
        sample({r.left(), y});
        sample({r.right(), y});
    }
    return all ? double(light) / all : 0.0;
}

// The share of points on a round button's disc, around its icon, that are drawn light.
double lightDisc(const QImage &image, const QRectF &disc)
{
    int light = 0;
    constexpr int points = 16;
    for (int i = 0; i < points; ++i) {
        const qreal a = 2 * M_PI * i / points;
        const QPoint q = (disc.center() + QPointF(std::cos(a), std::sin(a)) * disc.width() * 0.38).toPoint();
        if (image.rect().contains(q)) {
            const QRgb c = image.pixel(q);
            light += qAlpha(c) > 140 && qGray(c) > 150;
        }
    }
    return double(light) / points;
}

// Where a widget under the view is drawn, scaled about its own centre by its effect.
QRectF drawnRect(const FloatingPanelView *view, const QWidget *widget, const QRect &part)
{
    qreal scale = 1.0;
    for (const QWidget *w = widget; w && w != view; w = w->parentWidget())
        if (const auto *effect = qobject_cast<const ScaleEffect *>(w->graphicsEffect()))
            scale *= effect->scale();
    const QPointF centre = QRectF(widget->mapTo(view, QPoint()), widget->size()).center();
    const QRectF r(widget->mapTo(view, part.topLeft()), part.size());
    return QRectF(centre + (r.topLeft() - centre) * scale, r.size() * scale);
}

// What is wrong with the panel at rest in the mode it shows: its window must have the height
// the view asks for, and everything the mode shows must lie inside it and be drawn whole.
QStringList panelFaults(FloatingPanelView *view, const QString &mode)
{
    QStringList faults;
    QWidget *window = view->window();
    const int asked = int(std::ceil(PanelWindowManager::fittedHeight(view)));
    if (window->height() != asked || window->width() != 420)
        faults << QStringLiteral("window %1x%2, the view asks for 420x%3").arg(window->width()).arg(window->height()).arg(asked);
    if (window->windowHandle()->geometry() != window->geometry())
        faults << QStringLiteral("the native window is elsewhere");
    if (view->geometry() != window->rect())
        faults << QStringLiteral("the view does not fill its window");

    struct Part {
        QString name;
        QRectF rect;
        qreal corner;
        QList<QRectF> covered; // by the cards stacked over it
    };
    QList<Part> parts;
    for (auto *button : view->findChildren<CircleButton *>())
        if (button->isVisibleTo(view)) {
            const QRectF c = drawnRect(view, button, button->circleRect().toAlignedRect());
            parts.append({QStringLiteral("button ") + button->buttonImage(), c, 0});
        }
    if (QWidget *card = view->emptyStateCard())
        parts.append({QStringLiteral("empty-state card"), drawnRect(view, card, card->rect()), 34});
    if (QWidget *chat = view->chatView())
        parts.append({QStringLiteral("chat"), drawnRect(view, chat, chat->rect()), 34});
    const bool stacked = view->viewState()->isCollapsed();
    QList<QRectF> above; // the stack draws its first card on top
    QList<QPair<QString, QRectF>> pills; // "View Summary" of the cards nothing covers
    for (QWidget *row : stacked ? view->stackRows() : view->listRows()) {
        auto *item = static_cast<TaskItemView *>(row);
        const QRectF card = drawnRect(view, item, item->card()->geometry());
        parts.append({QStringLiteral("card ") + item->task()->title(), card, 28, above});
        QWidget *pill = item->summaryButton();
        if (above.isEmpty() && pill->isVisibleTo(view))
            pills.append({item->task()->title(), drawnRect(view, pill, pill->rect())});
        if (stacked)
            above.append(card);
    }
    const QImage image = view->grab().toImage();
    for (const auto &[title, pill] : std::as_const(pills)) {
        int dark = 0; // its label's pixels
        for (int y = int(pill.top()); y < int(pill.bottom()); ++y)
            for (int x = int(pill.left()); x < int(pill.right()); ++x)
                if (image.rect().contains(x, y))
                    dark += qGray(image.pixel(x, y)) < 110 && qAlpha(image.pixel(x, y)) > 128;
        if (dark < 30)
            faults << QStringLiteral("\"View Summary\" of %1 not drawn").arg(title);
    }
    for (const Part &part : std::as_const(parts)) {
        if (!QRectF(view->rect()).contains(part.rect))
            faults << QStringLiteral("%1 cut off by the window").arg(part.name);
        const double light = part.corner == 0 ? lightDisc(image, part.rect) : lightEdges(image, part.rect, part.corner, part.covered);
        if (light < 0.9)
            faults << QStringLiteral("%1 not drawn whole (%2 % of its edges)").arg(part.name).arg(int(light * 100));
    }
    if (faults.isEmpty())
        return {};
    return QStringList{mode + QLatin1Char(':')} + faults;
}
}

// The floating panel on a real X display, saved as screenshots in the test's working folder.
class TestPanelScreenshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelWithThreeTasks()
    {
        PainterWarnings painterWarnings;
        for (const QString &key : {FloatingPanelView::collapsedKey, FloatingPanelView::showChatKey, FloatingPanelView::selectedTaskIdKey})
            Settings::instance().remove(key);
        // Virtual time for the panel's timers and animations: the screenshot shows them at rest
        // however loaded the machine is.
        FakeScheduler clock(QDateTime::currentDateTimeUtc());
        ManualAnimationDriver frames;
        auto settle = [&](int ms) { settleVirtualTime(clock, frames, ms); };
        CoordinatorFixture f;
        MainViewModel &vm = f.make();
        const QStringList titles{QStringLiteral("Plan the team offsite"), QStringLiteral("Summarise the quarterly report"),
                                 QStringLiteral("Draft a reply to the design review")};
        for (int i = 0; i < titles.size(); ++i) {
            auto *task = new TaskData(QUuid::createUuid(), titles[i], std::nullopt, std::nullopt,
                                      QDateTime::currentDateTimeUtc().addSecs(i), false, 0.4, std::nullopt,
                                      i == 2 ? StreamStatus::Streaming : StreamStatus::Completed, false);
            f.context()->insert(task);
        }
        f.context()->save();

        PanelWindowManager manager(&f.container);
        manager.setMainViewModel(&vm);
        manager.show();
        settle(1500); // the fade-in, the list area's entrance and the rows' own appearance
        QTRY_VERIFY(manager.window()->isVisible());
        QCOMPARE(manager.window()->windowOpacity(), 1.0);
        FloatingPanelView *view = manager.hostingView();
        QVERIFY(view);
        QCOMPARE(view->listRows().size(), 3);

        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect avail = screen->availableGeometry();
        const QRect g = manager.window()->geometry();
        QCOMPARE(g.width(), 420);
        QCOMPARE(g.right(), screen->geometry().right());
        QCOMPARE(g.bottom(), avail.bottom());
        // Every row is drawn: its title's pixels differ from the empty list's.
        const QImage image = view->grab().toImage();
        for (QWidget *row : view->listRows()) {
            QVERIFY(row->isVisible());
            const QRect r(row->mapTo(view, QPoint()), row->size());
            QSet<QRgb> colours;
            for (int x = r.left(); x < r.right(); x += 3)
                colours.insert(image.pixel(x, r.center().y()));
            QVERIFY2(colours.size() > 4, "a row is not drawn");
        }

        const QPixmap shot = screen->grabWindow(0);
        QVERIFY(!shot.isNull());
        const QString path = QDir::current().filePath(QStringLiteral("floating_panel.png"));
        QVERIFY(shot.save(path));
        QVERIFY(QFileInfo(path).size() > 0);

        manager.hide();
        settle(1000);
        QTRY_VERIFY(!manager.window()->isVisible());
        QVERIFY2(painterWarnings.seen().isEmpty(), painterWarnings.summary().constData());
    }

    // Each of the panel's modes, reached the way a user reaches it, and moved between in the
    // orders a user takes: the empty state by a double tap; a task added with "Add Task" (the
    // transcript panel, Return), which opens its chat over the stack; the chevron closing the
    // chat and then expanding the stack into the list; a second task added with "+"; the panel
    // closed and opened again by two double taps in between. At rest in each, the window has the
    // height the view asks for and every card, the chat and the header are drawn whole inside it.
    void modesAsAUserReachesThem()
    {
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
        PainterWarnings painterWarnings;
        for (const QString &key : {FloatingPanelView::collapsedKey, FloatingPanelView::showChatKey, FloatingPanelView::selectedTaskIdKey})
            Settings::instance().remove(key);
        AssistantStandin assistant;
        QVERIFY(assistant.start());
        qputenv("TAVO_ASSISTANT_SOCKET_URL", assistant.url().toString().toUtf8());
        auto unsetAssistant = qScopeGuard([] { qunsetenv("TAVO_ASSISTANT_SOCKET_URL"); });
        FakeScheduler clock(QDateTime::currentDateTimeUtc());
        ManualAnimationDriver frames;
        // Virtual time moves on; what was replaced is deleted as the program's event loop would.
        auto settle = [&](int ms) {
            settleVirtualTime(clock, frames, ms);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        CoordinatorFixture f;
        f.context()->insert(new CategoryData(QUuid::createUuid(), QStringLiteral("All Tasks"), QDateTime::currentDateTimeUtc(), 0, 0));
        f.context()->save();
        PanelRoadWindows windows;
        std::unique_ptr<MainViewModel> coordinator = startedCoordinator(f, &f.audio, &windows);
        // Its windows go (later, as in the program) before the store they show.
        auto endCoordinator = qScopeGuard([&] {
            coordinator.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        auto doubleTap = [&] {
            NotificationCenter::defaultCenter().post(ShellNotifications::PanelKeyDoubleTap);
            settle(1500);
        };
        auto click = [&](QAbstractButton *button) {
            QVERIFY(button && button->isVisible());
            button->click();
            settle(1500);
        };
        auto hasStatus = [&](const QString &title, StreamStatus status) {
            for (TaskData *t : f.context()->fetch<TaskData>())
                if (t->title() == title)
                    return t->streamStatus() == status;
            return false;
        };
        // The answer streams in over the network while virtual time moves on.
        auto waitForStatus = [&](const QString &title, StreamStatus status) {
            for (int i = 0; i < 100 && !hasStatus(title, status); ++i) {
                settle(100);
                QTest::qWait(20);
            }
            QVERIFY(hasStatus(title, status));
            settle(2000); // the chat opens, the status buttons come in
        };
        // Typed into the transcript panel and sent with Return. A held answer stops half-way
        // until the assistant resumes it.
        auto addTask = [&](const QString &text, bool held) {
            const AssistantStandin::Chunk start = AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Three venues are free");
            const AssistantStandin::Chunk end = AssistantStandin::text(" that week ED_OF_MSG_STR\"},{\"done\":1}]");
            assistant.queueReply(held ? AssistantStandin::Reply{start, AssistantStandin::pause(), end, AssistantStandin::text("END_OF_MESSAGE")}
                                      : AssistantStandin::Reply{start, end, AssistantStandin::text("END_OF_MESSAGE")});
            QTRY_VERIFY(shownTranscript());
            QTest::keyClicks(shownTranscript()->editor(), text);
            QTest::keyClick(shownTranscript()->editor(), Qt::Key_Return);
            waitForStatus(text, held ? StreamStatus::Streaming : StreamStatus::Completed);
        };
        auto checkMode = [&](const QString &mode, const QString &shot, bool noOverlap) {
            FloatingPanelView *view = shownPanel();
            QVERIFY2(view, qPrintable(mode));
            const QStringList faults = panelFaults(view, mode);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(" "))));
            if (noOverlap) {
                const QStringList overlaps = overlappingControls(view);
                QVERIFY2(overlaps.isEmpty(), qPrintable(mode + QStringLiteral(": ") + overlaps.join(QStringLiteral("; "))));
            }
            if (shot.isEmpty())
                return;
            // The screen where the panel is, once the display shows it.
            QWidget *window = view->window();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTest::qWait(100);
            const QRect g = window->geometry().adjusted(-40, -40, 0, 0);
            const QPixmap picture = window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
            QVERIFY(!picture.isNull());
            const QString path = QDir::current().filePath(shot);
            QVERIFY(picture.save(path));
            QVERIFY(QFileInfo(path).size() > 0);
        };

        doubleTap();
        checkMode(QStringLiteral("empty state"), QStringLiteral("floating_panel_empty.png"), true);
        if (QTest::currentTestFailed())
            return;
        FloatingPanelView *view = shownPanel();
        QCOMPARE(view->window()->height(), 8 + 400 + 8 + 32);

        click(static_cast<EmptyStateCard *>(view->emptyStateCard())->addTaskButton());
        addTask(QStringLiteral("Find a venue for the offsite"), false);
        QVERIFY(view->isChatOpen());
        QCOMPARE(view->stackRows().size(), 1);
        checkMode(QStringLiteral("stack with chat"), QStringLiteral("floating_panel_chat.png"), true);
        if (QTest::currentTestFailed())
            return;

        auto chevron = [&] { return view->findChild<CircleButton *>(QStringLiteral("FloatingPanelCollapseButton")); };
        click(chevron()); // closes the chat
        QVERIFY(!view->isChatOpen());
        QVERIFY(view->viewState()->isCollapsed());
        checkMode(QStringLiteral("stack"), QStringLiteral("floating_panel_stack.png"), true);
        if (QTest::currentTestFailed())
            return;
        click(chevron()); // expands the stack
        QVERIFY(!view->viewState()->isCollapsed());
        checkMode(QStringLiteral("list"), QStringLiteral("floating_panel_list.png"), true);
        if (QTest::currentTestFailed())
            return;

        // A second task from "+", whose answer is still coming while the list shows again.
        CircleButton *plus = nullptr;
        for (auto *button : view->findChildren<CircleButton *>())
            if (button->buttonImage() == QLatin1String("btn_add"))
                plus = button;
        click(plus);
        const QString second = QStringLiteral("Book the train tickets");
        addTask(second, true);
        QVERIFY(view->isChatOpen());
        QCOMPARE(view->stackRows().size(), 2);
        checkMode(QStringLiteral("stack of two with chat"), QString(), false);
        if (QTest::currentTestFailed())
            return;
        doubleTap();
        doubleTap();
        QCOMPARE(shownPanel(), view);
        checkMode(QStringLiteral("stack of two with chat, reopened"), QString(), false);
        if (QTest::currentTestFailed())
            return;
        click(chevron());
        checkMode(QStringLiteral("stack of two"), QStringLiteral("floating_panel_stack_two.png"), false);
        if (QTest::currentTestFailed())
            return;
        click(chevron());
        QCOMPARE(view->listRows().size(), 2);
        assistant.resume();
        waitForStatus(second, StreamStatus::Completed);
        checkMode(QStringLiteral("list of two"), QString(), true);
        if (QTest::currentTestFailed())
            return;
        doubleTap();
        doubleTap();
        checkMode(QStringLiteral("list of two, reopened"), QStringLiteral("floating_panel_list_two.png"), true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(painterWarnings.seen().isEmpty(), painterWarnings.summary().constData());
    }
};

TAVO_TEST_MAIN(TestPanelScreenshot)
#include "tst_panel_screenshot.moc"
