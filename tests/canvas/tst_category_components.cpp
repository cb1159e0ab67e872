/*
 * Tests the category columns of the canvas and the popup that creates them. The popup is tested on
 * its own for reserved names, keys, card growth, the reserved-name blink and button scaling. The
 * full canvas is then tested for the first-run seed and migration, load order, placement of new
 * columns and bringing them into view. It also covers input locking while the popup fades,
 * duplicate confirmations, Escape routing, failed saves, deletion, overlapping loads and a failed
 * load. ColumnsFixture owns the store, context, coordinator and controller. Its FakeScheduler and
 * waitForColumns decide when queued work runs, so tests call setUp or showAllTasks and then wait
 * before checking columns.
 */
#include "LogCapture.h"
#include "ModelTestSupport.h"
#include "FakeCanvasCoordinator.h"
#include "CanvasColumns.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "TestMain.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasCategoryPopup.h"
#include "canvas/CanvasOverlays.h"
#include "canvas/CanvasOverlayFade.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "categories/CategoryCardGrid.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryCreationPopupView.h"
#include "canvas/CanvasConstants.h"
#include "canvas/ColumnPlacement.h"
#include "categories/CategoryPopupButtonStyles.h"
#include "categories/CategoryStyleSearchField.h"
#include "categories/CategoryTitleEdit.h"
#include "categories/CategoryView.h"
#include "categories/CategoryViewModel.h"
#include "categories/EmptyTaskCardView.h"
#include "model/CategoryData.h"
#include "model/MigrationService.h"
#include "Platform/AppInfo.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Settings.h"
#include "categories/Notifications.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace {
// Settings key holding the app version the store was last migrated for. init removes it before
// each test, and an unmigrated run writes "2.0.0" back. Tests that store their own categories set
// it to "2.0.0", the version init gives AppInfo, so setup finds the store already migrated for
// this version.
const QString kVersionKey = QStringLiteral("LastMigratedAppVersion");

// Inserts and saves at once, so the controller's later fetch from the store sees the category.
// createdAt sets the load order, because columns load oldest first. Tests use the returned object
// only for its id.
CategoryData *storedCategory(ModelContext *context, const QString &title, QPointF position, const QDateTime &createdAt)
{
    auto *category = new CategoryData(QUuid::createUuid(), title, createdAt, position.x(), position.y());
    context->insert(category);
    context->save();
    return category;
}

// Keeps the controller's components in their order, but only the category views. The welcome
// component is left out, which is why component counts elsewhere add one for it.
QList<CanvasComponentPtr> columns(const EnhancedCanvasViewController &controller)
{
    QList<CanvasComponentPtr> out;
    for (const CanvasComponentPtr &c : controller.components()) {
        if (c->type().isCategoryView())
            out.append(c);
    }
    return out;
}
}

// A canvas of 1000 × 800 over a store, set up with or without a coordinator. Nothing of the
// category load runs until the test lets the turns and the background fetch run.
struct ColumnsFixture {
    // Declared first, so by C++ member order it is built before the store, context and controller
    // and destroyed after all of them.
    FakeScheduler clock;
    // Declared before store, so the folder exists when makeFileStore(dir) runs in the initialiser
    // list, and it is removed only after the store is gone.
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<ModelContext> context;
    FakeCanvasCoordinator coordinator;
    // Held by pointer so setUp can create it lazily and a second setUp reuses the same controller
    // and view.
    std::unique_ptr<EnhancedCanvasViewController> controller;
    // Set only when setUp is asked for a window of its own; otherwise the bare view is the
    // top-level window.
    std::unique_ptr<QWidget> host;

    explicit ColumnsFixture(bool fileStore = false)
        : store(fileStore ? makeFileStore(dir) : makeMemoryStore())
        , context(std::make_shared<ModelContext>(store.get()))
    {
        // Marks the tutorial as already shown, so the canvas starts without its tutorial overlay
        // over the columns.
        Settings::instance().setValue(CanvasOverlays::kHasShownCanvasTutorial, true);
    }
    // What the first run's seeding leaves (the seeding itself runs once per process).
    void storeAllTasks()
    {
        // Its createdAt is 60 s before the clock's now. It therefore loads before categories
        // stored at now or later, and its column comes first.
        storedCategory(context.get(), QStringLiteral("All Tasks"), {2240, 1540}, clock.now().addSecs(-60));
    }
    // With a window of its own around the canvas (Escape minimises a window, never the bare view).
    void setUp(bool withCoordinator = true, bool inWindow = false)
    {
        // Only the first call builds and shows the view. A repeated call runs setup again on the
        // same controller and context, as the migration test needs.
        if (!controller) {
            controller = std::make_unique<EnhancedCanvasViewController>();
            if (inWindow) {
                host = std::make_unique<QWidget>();
                auto *layout = new QVBoxLayout(host.get());
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(controller->view());
                host->resize(1000, 800);
                host->show();
            } else {
                controller->view()->resize(1000, 800);
                controller->view()->show();
            }
        }
        // With a null coordinator a confirmed popup creates nothing, as
        // confirmationWithoutCoordinatorKeepsThePopup checks.
        controller->setup(context, withCoordinator ? &coordinator : nullptr);
    }
    // The store migrated for this version, holding "All Tasks" alone, shown on the canvas.
    bool showAllTasks()
    {
        // The version matches AppInfo's "2.0.0", so no migration runs. "All Tasks" is stored
        // before setup, so exactly one column loads.
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        storeAllTasks();
        setUp();
        return waitForColumns(1);
    }
    // Half scale, with empty canvas under view point (600, 500), left of "All Tasks".
    static constexpr QPointF emptySpot{600, 500};
    // Maps view points to canvas points as (view − offset) / scale. For emptySpot that is ((600 +
    // 1000) / 0.5, (500 + 700) / 0.5) = (3200, 2400), which lies below "All Tasks" (y 1540 to
    // 2040), so a column made there meets nothing.
    void showEmptySpot()
    {
        controller->setScale(0.5);
        controller->setOffset(QPointF(-1000, -700));
        controller->applyTransform();
    }
    EnhancedCanvasView *canvas() { return controller->enhancedCanvasView(); }
    // Runs the turns, the fetch on the thread pool and its delivery until n columns are there.
    bool waitForColumns(int n)
    {
        // At most 500 rounds. Each round runs the queued turns and then handles events for up to
        // 10 ms, which is when the thread-pool fetch delivers. The count must equal n exactly, so
        // a duplicate column that overshoots makes the loop run out and return false.
        for (int i = 0; i < 500; ++i) {
            clock.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (columns(*controller).size() == n)
                return true;
        }
        return false;
    }
    void rightPress(const QPointF &p)
    {
        // Built in viewport coordinates, with the global point mapped from them. It is sent
        // straight to the viewport, so it needs no active window or real pointer.
        QMouseEvent press(QEvent::MouseButtonPress, p, canvas()->viewport()->mapToGlobal(p), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas()->viewport(), &press);
    }
    void wheel(const QPointF &p, const QPoint &pixel)
    {
        // Carries only a pixel delta. Tests send it to see whether the canvas pans, that is,
        // whether its offset moves.
        QWheelEvent e(p, canvas()->viewport()->mapToGlobal(p), pixel, QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas()->viewport(), &e);
    }
    // The host widget when setUp made one, otherwise the view itself.
    QWidget *window() { return controller->view()->window(); }
    bool activate()
    {
        window()->activateWindow();
        // Key clicks sent through the window handle need the window active first.
        return QTest::qWaitForWindowActive(window());
    }
    // Returns the first column with that exact title in load order, or null when none has it.
    CategoryView *column(const QString &title)
    {
        for (const CanvasComponentPtr &c : columns(*controller)) {
            if (c->type().category().title == title)
                return columnView(canvas(), c);
        }
        return nullptr;
    }
    // Null when the popup controller has no popup, or has one of another type.
    CategoryCreationPopupView *popup() { return qobject_cast<CategoryCreationPopupView *>(controller->categoryPopup()->popup()); }
};

class TestCategoryComponents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Removing the key means each test starts with a store not yet migrated for this version,
        // unless the test sets the key itself.
        Settings::instance().remove(kVersionKey);
        AppInfo::instance().setDictionary({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0.0")}});
    }

    // Leading and trailing whitespace, tabs and line breaks included, and letter case are ignored.
    // Inner spacing and anything added to the words must match exactly for a name to count as
    // reserved.
    void reservedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reserved");
        QTest::newRow("exact") << QStringLiteral("All Tasks") << true;
        QTest::newRow("lower case") << QStringLiteral("all tasks") << true;
        QTest::newRow("mixed case with blanks") << QStringLiteral("  aLL tASKS \t") << true;
        QTest::newRow("line breaks around") << QStringLiteral("\nAll Tasks\n") << true;
        QTest::newRow("followed by a digit") << QStringLiteral("All Tasks2") << false;
        QTest::newRow("written together") << QStringLiteral("AllTasks") << false;
        QTest::newRow("two spaces inside") << QStringLiteral("All  Tasks") << false;
    }
    void reservedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, reserved);
        QStringList confirmed;
        // Arguments are the confirm callback, the cancel callback and the popup's position. Only
        // the confirm callback matters here.
        CategoryCreationPopupView popup([&](const QString &n) { confirmed.append(n); }, [] {}, QPointF(200, 150));
        popup.nameField()->setText(name);
        QCOMPARE(popup.isReservedName(), reserved);
        QCOMPARE(popup.saveButton()->isEnabled(), !reserved);
        QCOMPARE(popup.reservedMessage()->isVisibleTo(&popup), reserved);
        // A reserved name does not reach the callback; the field is cleared instead. Any other
        // name arrives trimmed, so "  aLL tASKS \t" confirms nothing and "All  Tasks" arrives as
        // itself.
        popup.confirmName();
        QCOMPARE(confirmed, reserved ? QStringList() : QStringList{name.trimmed()});
        if (reserved)
            QCOMPARE(popup.categoryName(), QString()); // cleared, not confirmed
    }

    // Escape cancels whatever the field holds; Return confirms a name and passes on without one;
    // other keys (keypad Enter, Tab) always pass; after the popup has gone nothing is taken.
    void popupKeys()
    {
        // With a fake scheduler the focus delay passes only through clock.advance, so focus can be
        // checked at a known moment.
        FakeScheduler clock;
        QStringList confirmed;
        int cancels = 0;
        auto popup = std::make_unique<CategoryCreationPopupView>([&](const QString &n) { confirmed.append(n); }, [&] { ++cancels; },
                                                                 QPointF(200, 150));
        popup->resize(400, 300);
        popup->show();
        QApplication::setActiveWindow(popup.get());
        QVERIFY(QTest::qWaitForWindowActive(popup.get()));
        QVERIFY(popup->hasKeyMonitor());
        // Focus reaches the name field only after focusDelayMs, not when the popup is shown.
        clock.advance(CategoryCreationPopupView::focusDelayMs);
        QVERIFY(popup->nameField()->hasFocus());

        QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Returning false tells the caller the key was not taken, so it passes on to other
        // handlers.
        QVERIFY(!popup->handleKeyDown(returnKey)); // empty: passes on
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape is taken and cancels even though the field is empty.
        QVERIFY(popup->handleKeyDown(escape));
        QCOMPARE(cancels, 1);
        popup->nameField()->setText(QStringLiteral(" Ideas "));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
        // Keypad Enter is not treated as Return, even with a name in the field.
        QVERIFY(!popup->handleKeyDown(enter));
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QVERIFY(!popup->handleKeyDown(tab));
        QVERIFY(confirmed.isEmpty());
        // Through the application, as typed: the monitor confirms once, the field not again.
        QTest::keyClick(popup->nameField(), Qt::Key_Return);
        // The key monitor confirms the trimmed name once; the field's own Return handling adds no
        // second entry.
        QCOMPARE(confirmed, QStringList{QStringLiteral("Ideas")});
        popup->hide();
        // Hiding the popup removes its key monitor. Escape sent afterwards is not taken and does
        // not cancel again.
        QVERIFY(!popup->hasKeyMonitor());
        QVERIFY(!popup->handleKeyDown(escape));
        QCOMPARE(cancels, 1);
    }

    // Shown, the card grows from 0.1 and fades in under its spring (response 0.4 s, damping 0.8):
    // part-way after 0.1 s, whole and opaque once settled.
    void popupCardGrowsWhenShown()
    {
        FakeScheduler clock;
        // Animations advance only through advanceBy, so each check sees an exact amount of
        // animation time.
        ManualAnimationDriver frames;
        CategoryCreationPopupView popup([](const QString &) {}, [] {}, QPointF(200, 150));
        popup.resize(400, 300);
        QCOMPARE(popup.cardScale(), CategoryCreationPopupView::hiddenCardScale);
        QCOMPARE(popup.cardOpacity(), 0.0);
        popup.show();
        frames.advanceBy(0);
        // Right after showing, the card is still near hiddenCardScale.
        QVERIFY(popup.cardScale() < 0.2);
        frames.advanceBy(100);
        QVERIFY2(popup.cardScale() > 0.3 && popup.cardScale() < 0.95, qPrintable(QString::number(popup.cardScale())));
        QVERIFY(popup.cardOpacity() > 0.3 && popup.cardOpacity() < 1);
        // 1500 ms is far past the spring's response. Scale is compared within 0.002 because a
        // spring only approaches its target, while opacity must be exactly 1.
        frames.advanceBy(1500);
        QVERIFY(qAbs(popup.cardScale() - 1) < 0.002);
        QCOMPARE(popup.cardOpacity(), 1.0);
    }

    // A reserved name confirmed is cleared at once; its message stays to blink out, in and out
    // again (0.1 s each, eased in and out), then goes. Typing during the blink ends it.
    void reservedNameBlinksWhenCleared()
    {
        FakeScheduler clock;
        ManualAnimationDriver frames;
        QStringList confirmed;
        CategoryCreationPopupView popup([&](const QString &n) { confirmed.append(n); }, [] {}, QPointF(200, 150));
        popup.nameField()->setText(QStringLiteral("all tasks"));
        // Confirming a reserved name clears the field, turns Save off and shows the message,
        // without calling back.
        popup.confirmName();
        QVERIFY(confirmed.isEmpty());
        QCOMPARE(popup.categoryName(), QString());
        QVERIFY(!popup.saveButton()->isEnabled());
        QVERIFY(popup.reservedMessage()->isVisibleTo(&popup));
        frames.advanceBy(0);
        // At 50 ms, half of the 100 ms first pass, the eased opacity should be near 0.5.
        frames.advanceBy(50); // half-way through the first pass
        QVERIFY2(qAbs(popup.reservedMessageOpacity() - 0.5) < 0.1, qPrintable(QString::number(popup.reservedMessageOpacity())));
        frames.advanceBy(50);
        QVERIFY(popup.reservedMessageOpacity() < 0.05);
        // At 200 ms the message has faded out and back in.
        frames.advanceBy(100); // back in
        QVERIFY(popup.reservedMessageOpacity() > 0.95);
        QVERIFY(popup.reservedMessage()->isVisibleTo(&popup));
        // At 320 ms the blink is over. The message is hidden and its opacity is back at 1, ready
        // for its next showing.
        frames.advanceBy(120);
        QVERIFY(!popup.reservedMessage()->isVisibleTo(&popup));
        QCOMPARE(popup.reservedMessageOpacity(), 1.0);

        popup.nameField()->setText(QStringLiteral("All Tasks"));
        popup.confirmName();
        frames.advanceBy(50);
        // Typing during the blink stops it at once: the message hides, its opacity resets and Save
        // comes back for a non-reserved name. confirmName is not called again, so nothing is
        // confirmed.
        popup.nameField()->setText(QStringLiteral("Ideas"));
        QVERIFY(!popup.reservedMessage()->isVisibleTo(&popup));
        QCOMPARE(popup.reservedMessageOpacity(), 1.0);
        QVERIFY(popup.saveButton()->isEnabled());
        QVERIFY(confirmed.isEmpty());
    }

    // Both buttons: 1.02 under the pointer (0.2 s), 0.95 while pressed (0.1 s), pressed winning
    // over hover; back to 1 when the pointer leaves.
    void popupButtonsScale_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Save") << true;
        QTest::newRow("Cancel") << false;
    }
    void popupButtonsScale()
    {
        QFETCH(bool, save);
        FakeScheduler clock;
        ManualAnimationDriver frames;
        CategoryCreationPopupView popup([](const QString &) {}, [] {}, QPointF(200, 150));
        popup.resize(400, 300);
        popup.nameField()->setText(QStringLiteral("Ideas"));
        popup.show();
        QPushButton *button = save ? popup.saveButton() : popup.cancelButton();
        // The scale animation lives in a style object that is a child of the button. The next
        // check makes sure each button has its own kind of style.
        auto *style = button->findChild<PopupButtonStyle *>();
        QVERIFY(style);
        QVERIFY(save ? qobject_cast<SaveButtonStyle *>(style) != nullptr : qobject_cast<CancelButtonStyle *>(style) != nullptr);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(style->isHovered());
        frames.advanceBy(0);
        // 100 ms is half of the 0.2 s hover animation, so the scale sits between 1 and hoverScale.
        frames.advanceBy(100);
        QVERIFY(style->currentScale() > 1.0 && style->currentScale() < PopupButtonStyle::hoverScale);
        frames.advanceBy(120);
        QCOMPARE(style->currentScale(), PopupButtonStyle::hoverScale);
        // Pressed while still hovered: the pressed scale must win.
        QTest::mousePress(button, Qt::LeftButton);
        frames.advanceBy(0);
        frames.advanceBy(120);
        QCOMPARE(style->currentScale(), PopupButtonStyle::pressedScale);
        QTest::mouseRelease(button, Qt::LeftButton);
        frames.advanceBy(0);
        frames.advanceBy(120);
        // Released with the pointer still over the button, the scale returns to the hover scale,
        // not to 1.
        QCOMPARE(style->currentScale(), PopupButtonStyle::hoverScale);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        frames.advanceBy(0);
        // 220 ms covers the 0.2 s return to rest after the pointer leaves.
        frames.advanceBy(220);
        QCOMPARE(style->currentScale(), 1.0);
    }

    // A header pill keeps its press effect after the press ends; drawn on the scaled canvas it
    // still shows, as it did before the press.
    void pressedHeaderPillStillShowsOnTheCanvas()
    {
        ManualAnimationDriver frames;
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        f.showEmptySpot();
        CategoryView *column = f.column(QStringLiteral("All Tasks"));
        QVERIFY(column);
        QAbstractButton *pill = column->controls()->pill(CategoryControlsComponent::Pill::deleteCategory);
        // The pill's window is the column's host widget, embedded in the scene through this proxy.
        const QGraphicsProxyWidget *proxy = pill->window()->graphicsProxyWidget();
        QVERIFY(proxy);
        // The pill's rectangle goes from its window to the scene through the proxy, then to the
        // view. The bounding rectangle covers any rounding of the mapped polygon.
        const QRect shown = f.canvas()->mapFromScene(proxy->mapToScene(QRectF(pill->mapTo(pill->window(), QPoint()), pill->size()))).boundingRect();
        // The pill must lie inside the viewport, so both grabs show the canvas's real drawing of
        // it.
        QVERIFY(f.canvas()->viewport()->rect().contains(shown));
        const QImage before = f.canvas()->viewport()->grab(shown).toImage();

        // The press is driven by setDown plus the signals, not by mouse events, so the pointer
        // never hovers the pill.
        pill->setDown(true);
        Q_EMIT pill->pressed();
        frames.advanceBy(0);
        // 500 ms lets the press animation run out before the release, and the same again after it.
        frames.advanceBy(500);
        pill->setDown(false);
        Q_EMIT pill->released();
        frames.advanceBy(0);
        frames.advanceBy(500);
        QVERIFY(!pill->graphicsEffect()); // let go at rest
        QCoreApplication::processEvents(); // the repaint requests, which let the container's copy go

        const QImage after = f.canvas()->viewport()->grab(shown).toImage();
        QCOMPARE(after.size(), before.size());
        int differing = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                // A pixel counts as changed when its red, green and blue differences add up to
                // more than 24.
                differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24 ? 1 : 0;
            }
        }
        // Fewer than one pixel in twenty may differ from the picture taken before the press.
        QVERIFY2(differing < before.width() * before.height() / 20, qPrintable(QStringLiteral("%1 of %2 pixels changed").arg(differing).arg(before.width() * before.height())));
    }

    void emptyStoreSeedsAllTasksOnceAndMigratesOncePerVersion()
    {
        ColumnsFixture f;
        LogCapture::Scope log;
        // The store is empty and init removed the version key, so setup both seeds "All Tasks" and
        // runs the migration.
        f.setUp();
        QVERIFY(f.waitForColumns(1));
        const CanvasComponentPtr column = columns(*f.controller).first();
        QCOMPARE(column->type().category().title, QStringLiteral("All Tasks"));
        // The seeded column's frame: origin (2240, 1540), size 1680 × 500.
        QCOMPARE(column->frame(), QRectF(2240, 1540, 1680, 500));
        QCOMPARE(Settings::instance().value(kVersionKey).toString(), QStringLiteral("2.0.0"));
        const QString migrationLine = QStringLiteral("🔄 [MigrationService] Starting mini app toggle migration...");
        QCOMPARE(log.lines().count(migrationLine), 1);

        // The same version: no migration, the stored (moved) position stays.
        ModelContext main(f.store.get());
        main.fetch<CategoryData>().first()->setPosition(QPointF(5, 6));
        main.save();
        // The second setup, on the same controller, finds the version already recorded. There is
        // no new migration line, no second seed, and the moved position is kept.
        f.setUp();
        QVERIFY(f.waitForColumns(1));
        QCOMPARE(columns(*f.controller).first()->frame().topLeft(), QPointF(5, 6));
        QCOMPARE(log.lines().count(migrationLine), 1);
        QCOMPARE(main.fetch<CategoryData>().size(), 1); // seeded once
    }

    void columnsLoadOldestFirstAndShareOneViewModel()
    {
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        // "Newer" is inserted first, so the order seen must come from createdAt, not from
        // insertion.
        storedCategory(f.context.get(), QStringLiteral("Newer"), {4420, 1540}, t0.addSecs(60));
        storedCategory(f.context.get(), QStringLiteral("Older"), {60, 1540}, t0);
        f.setUp(false);
        QVERIFY(f.waitForColumns(2));
        const QList<CanvasComponentPtr> shown = columns(*f.controller);
        QCOMPARE(shown[0]->type().category().title, QStringLiteral("Older"));
        QCOMPARE(shown[0]->frame().topLeft(), QPointF(60, 1540));
        QCOMPARE(shown[1]->type().category().title, QStringLiteral("Newer"));
        QVERIFY(shown[0]->type().categoryViewModel());
        // Every column shares one view model object.
        QCOMPARE(shown[0]->type().categoryViewModel(), shown[1]->type().categoryViewModel());
        // The next slot is 2180 right of the rightmost column at y 1540. Columns at x 60 and 4420
        // give 6600, even though 2240 is free.
        QCOMPARE(f.controller->nextCategoryPosition(), QPointF(6600, 1540));
    }

    void nextCategoryPosition()
    {
        ColumnsFixture f;
        f.setUp(false);
        // With no columns the first slot is (60, 1540).
        QCOMPARE(f.controller->nextCategoryPosition(), QPointF(60, 1540));
        for (qreal x : {60.0, 2240.0}) {
            CategoryModel column;
            column.id = QUuid::createUuid();
            column.position = QPointF(x, 900);
            // The y of 900 is ignored by nextCategoryPosition, which answers y 1540. Rightmost x
            // 2240 plus 2180 gives 4420.
            f.controller->addCategoryComponent(column, nullptr);
        }
        QCOMPARE(f.controller->nextCategoryPosition(), QPointF(4420, 1540));
    }

    void popupPlacement_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QPointF>("canvasPoint");
        // The popup's centre stays between (210, 152.5) and the view size minus that. For example,
        // press (990, 790) gives (790, 647.5). The new column's origin is the canvas point under
        // the centre: ((210 + 1350) / 0.75, (152.5 + 315) / 0.75) = (2080, 623.33).
        QTest::newRow("top-left corner") << QSize(1000, 800) << 0.75 << QPointF(-1350, -315) << QPointF(5, 5) << QPointF(210, 152.5)
                                         << QPointF(2080, 467.5 / 0.75);
        QTest::newRow("bottom-right corner") << QSize(1000, 800) << 1.0 << QPointF() << QPointF(990, 790) << QPointF(790, 647.5)
                                             << QPointF(790, 647.5);
        QTest::newRow("inside") << QSize(1000, 800) << 0.5 << QPointF(100, 50) << QPointF(500, 400) << QPointF(500, 400)
                                << QPointF(800, 700);
        // The view is 300 × 200, so the upper bound (90, 47.5) falls below the lower bound, and
        // the lower bound is the one kept.
        QTest::newRow("view too small: the lower limit wins") << QSize(300, 200) << 1.0 << QPointF() << QPointF(150, 100)
                                                              << QPointF(210, 152.5) << QPointF(210, 152.5);
    }
    void popupPlacement()
    {
        QFETCH(QSize, view);
        QFETCH(qreal, scale);
        QFETCH(QPointF, offset);
        QFETCH(QPointF, press);
        QFETCH(QPointF, centre);
        QFETCH(QPointF, canvasPoint);
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        f.controller->view()->resize(view);
        f.controller->setScale(scale);
        f.controller->setOffset(offset);
        f.controller->categoryPopup()->show(press);
        QVERIFY(f.popup());
        QCOMPARE(f.popup()->position(), centre);
        // The popup spans the whole view, so a press anywhere outside its card reaches it.
        QCOMPARE(f.popup()->geometry(), f.controller->view()->rect());
        f.popup()->nameField()->setText(QStringLiteral("Placed"));
        f.popup()->confirmName();
        QVERIFY(f.waitForColumns(2));
        const CanvasComponentPtr added = columns(*f.controller).last();
        QCOMPARE(added->type().category().title, QStringLiteral("Placed"));
        // Compared within 1e-9, not exactly, because dividing by 0.75 is not exact in floating
        // point.
        QVERIFY(qAbs(added->frame().x() - canvasPoint.x()) < 1e-9);
        QVERIFY(qAbs(added->frame().y() - canvasPoint.y()) < 1e-9);
        ModelContext check(f.store.get());
        // Exactly one stored row has the title, and its id is the one the new column shows.
        const QList<CategoryData *> stored = check.fetch<CategoryData>(Predicate::equal(QStringLiteral("title"), QStringLiteral("Placed")));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()->id(), added->type().category().id);
    }

    // A column asked for where it would overlap another goes to the nearest place that
    // overlaps none; where nothing is in the way it stays where asked.
    void columnPlacement_data()
    {
        QTest::addColumn<QPointF>("wanted");
        QTest::addColumn<QList<QRectF>>("columns");
        QTest::addColumn<QPointF>("origin");
        const QRectF allTasks(2240, 1540, 1680, 500);
        QTest::newRow("free spot") << QPointF(60, 1540) << QList<QRectF>{allTasks} << QPointF(60, 1540);
        // Beside a 1680-wide column at x 2240 to 3920, the two candidates are x 460 (1780 left of
        // its left edge) and x 4020 (100 right of its right edge). From 1900 those are 1440 and
        // 2120 away, so the left one wins.
        QTest::newRow("left of a column, reaching into it") << QPointF(1900, 1600) << QList<QRectF>{allTasks} << QPointF(460, 1600);
        QTest::newRow("inside a column, nearer its right edge") << QPointF(3800, 1560) << QList<QRectF>{allTasks} << QPointF(4020, 1560);
        // The second rectangle covers x −1000 to 600 and y 1000 to 2200, so the left candidate at
        // 460 would meet it and the right one, 4020, is taken instead.
        QTest::newRow("room on the left taken by another") << QPointF(1900, 1600) << QList<QRectF>{allTasks, QRectF(-1000, 1000, 1600, 1200)}
                                                           << QPointF(4020, 1600);
        QTest::newRow("no columns") << QPointF(5, 5) << QList<QRectF>{} << QPointF(5, 5);
    }
    void columnPlacement()
    {
        QFETCH(QPointF, wanted);
        QFETCH(QList<QRectF>, columns);
        QFETCH(QPointF, origin);
        const QSizeF size = CanvasConstants::defaultCategoryViewSize;
        QCOMPARE(ColumnPlacement::freeOrigin(wanted, size, columns), origin);
        // Each answer is also checked against every column at the real default size, not just
        // against the expected point.
        for (const QRectF &column : std::as_const(columns))
            QVERIFY(!QRectF(origin, size).intersects(column));
    }

    // Right-clicked left of "All Tasks", close enough that a column there would reach into it:
    // the new column is made beside it, and stored where it is shown.
    void columnMadeBesideAnotherOverlapsNone()
    {
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        f.controller->view()->resize(1000, 800);
        f.controller->setScale(0.5);
        f.controller->setOffset(QPointF(-500, -500));
        // Canvas point (1900, 1600): 340 left of "All Tasks" at (2240, 1540).
        f.controller->categoryPopup()->show(QPointF(-500 + 0.5 * 1900, -500 + 0.5 * 1600));
        // The press (450, 300) lies well inside the view, so the centre is not clamped and the
        // asked canvas point stays (1900, 1600).
        QVERIFY(f.popup());
        f.popup()->nameField()->setText(QStringLiteral("Research"));
        f.popup()->confirmName();
        QVERIFY(f.waitForColumns(2));
        const QList<CanvasComponentPtr> shown = columns(*f.controller);
        QCOMPARE(shown.last()->type().category().title, QStringLiteral("Research"));
        QVERIFY(!shown.last()->frame().intersects(shown.first()->frame()));
        // Same answer as the freeOrigin row for this spot, and the stored position below matches
        // what is shown.
        QCOMPARE(shown.last()->frame().topLeft(), QPointF(460, 1600));
        ModelContext check(f.store.get());
        const QList<CategoryData *> stored = check.fetch<CategoryData>(Predicate::equal(QStringLiteral("title"), QStringLiteral("Research")));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(QPointF(stored.first()->positionX(), stored.first()->positionY()), QPointF(460, 1600));
    }

    // A column the user has just made shows its title and "+" card whole, clear of the view's
    // edges and of the prompt bar: where room was found for it outside the view (beside "All
    // Tasks", or low in the view), the canvas moves as far as that takes, keeping its scale;
    // while they are in sight (the rest of the column past the view's edge or not), it stays.
    void columnJustMadeComesIntoView_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QPointF>("asked"); // a canvas point the popup keeps clear of the edges
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<bool>("moves");
        // "All Tasks" stands at (2240, 1540), 1680 x 518.
        QTest::newRow("left of All Tasks, room found outside the view") << 0.5 << QPointF(-500, -500) << QPointF(1900, 1600)
                                                                        << QPointF(460, 1600) << true;
        QTest::newRow("in All Tasks, room found right of it") << 0.5 << QPointF(-500, -500) << QPointF(2580, 1560) << QPointF(4020, 1560)
                                                              << true;
        QTest::newRow("low in the view, its card under the prompt bar") << 0.5 << QPointF(-500, -500) << QPointF(1900, 2280)
                                                                       << QPointF(1900, 2280) << true;
        // At scale 0.3 the point (1000, 1000) shows at (300, 300), and the 504-wide column fits in
        // the view, so nothing moves.
        QTest::newRow("whole in view") << 0.3 << QPointF(0, 0) << QPointF(1000, 1000) << QPointF(1000, 1000) << false;
        // The column starts at view x 500 and is 840 wide at half scale, so it passes the right
        // edge at 1340. Its title and card are still in sight, so the canvas stays.
        QTest::newRow("past the right edge, title and card in view") << 0.5 << QPointF(0, 0) << QPointF(1000, 400) << QPointF(1000, 400)
                                                                    << false;
    }
    void columnJustMadeComesIntoView()
    {
        QFETCH(qreal, scale);
        QFETCH(QPointF, offset);
        QFETCH(QPointF, asked);
        QFETCH(QPointF, origin);
        QFETCH(bool, moves);
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        f.controller->setScale(scale);
        f.controller->setOffset(offset);
        f.controller->applyTransform();
        // Pressing at offset + asked × scale puts the requested canvas point under the press.
        f.controller->categoryPopup()->show(offset + asked * scale);
        QVERIFY(f.popup());
        f.popup()->nameField()->setText(QStringLiteral("Research"));
        f.popup()->confirmName();
        QVERIFY(f.waitForColumns(2));
        const CanvasComponentPtr made = columns(*f.controller).last();
        QCOMPARE(made->frame().topLeft(), origin);
        // Bringing the column into view only pans; the scale is never changed.
        QCOMPARE(f.controller->scale(), scale);
        QCOMPARE(f.controller->offset() != offset, moves);

        // Its top-left corner, its title and its "+" card, where the column draws them, lie in
        // the view as far from its edges and from the prompt bar (where it stands raised) as
        // the margin.
        const qreal margin = EnhancedCanvasViewController::bringIntoViewMargin - 0.5; // rounding
        const CanvasAIOverlayView *bar = f.controller->overlays()->canvasAIOverlayView();
        QVERIFY(bar && bar->isVisible());
        QRectF room = QRectF(f.canvas()->viewport()->rect()).adjusted(margin, margin, -margin, -margin);
        // The bar's raised top is its y minus loweredOffset, so the usable room ends a margin
        // above that.
        room.setBottom(std::min(room.bottom(), bar->y() - bar->loweredOffset() - margin));
        CategoryView *column = f.column(QStringLiteral("Research"));
        QVERIFY(column);
        // Maps a part's rectangle into the column's host window, moves it by the column's canvas
        // origin, then converts that canvas rectangle to view coordinates.
        const auto shown = [&](const QWidget *part) {
            // The window: the column's host in the canvas.
            const QRectF inFrame(part->mapTo(part->window(), QPoint()), part->size());
            return f.controller->viewport().viewRect(inFrame.translated(made->frame().topLeft()));
        };
        // Only the column's top-left corner has to be in the room; the rest of its frame may pass
        // the edges.
        QVERIFY(room.contains(shown(column).topLeft()));
        for (const QWidget *part : {static_cast<QWidget *>(column->titleEdit()->label()), static_cast<QWidget *>(column->cardGrid()->emptyCard())}) {
            QVERIFY(part->isVisibleTo(column));
            const QRectF rect = shown(part);
            QVERIFY2(room.contains(rect), qPrintable(QStringLiteral("%1 shown at %2, %3 to %4, %5")
                                                         .arg(QString::fromLatin1(part->metaObject()->className()))
                                                         .arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom())));
        }
    }

    // A right press on empty canvas shows the popup over everything; a typed name and Return
    // create the column where asked. Until the popup's fade-out has ended the canvas takes no
    // input; afterwards, whether the popup was confirmed or cancelled, it pans and opens popups
    // again.
    void rightPressShowsThePopup_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("Return") << "return";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("press on the backdrop") << "backdrop";
    }
    void rightPressShowsThePopup()
    {
        QFETCH(QString, leave);
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        // The typing and Return below go through the window handle, so the window must be active.
        QVERIFY(f.activate());
        f.showEmptySpot();
        f.rightPress(ColumnsFixture::emptySpot);
        QVERIFY(f.popup());
        QVERIFY(f.popup()->isVisible());
        QVERIFY(f.controller->categoryPopup()->isCreatingCategory());
        // On top: a press at the card's centre reaches the popup's name field, not the canvas.
        QWidget *under = f.controller->view()->childAt(f.popup()->cardRect().center());
        QVERIFY(under && f.popup()->isAncestorOf(under));
        // A second right press while the popup is up does not stack a second popup.
        f.rightPress(ColumnsFixture::emptySpot);
        QCOMPARE(f.controller->view()->findChildren<CategoryCreationPopupView *>().size(), 1);
        f.clock.advance(CategoryCreationPopupView::focusDelayMs);
        QVERIFY(f.popup()->nameField()->hasFocus());

        QWindow *window = f.controller->view()->windowHandle();
        for (char c : QByteArray("  Research  "))
            QTest::keyClick(window, c);
        // The field keeps the spaces typed. The column title below is trimmed to "Research".
        QCOMPARE(f.popup()->categoryName(), QStringLiteral("  Research  "));
        if (leave == QLatin1String("return")) {
            QTest::keyClick(window, Qt::Key_Return);
            QVERIFY(f.waitForColumns(2));
            const CanvasComponentPtr added = columns(*f.controller).last();
            QCOMPARE(added->type().category().title, QStringLiteral("Research"));
            // This is the canvas point under emptySpot: (3200, 2400).
            QCOMPARE(added->frame().topLeft(), QPointF(3200, 2400));
            QVERIFY(f.canvas()->componentView(added->id()));
        } else if (leave == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (leave == QLatin1String("cancel")) {
            QTest::mouseClick(f.popup()->cancelButton(), Qt::LeftButton);
        } else {
            // (20, 20) on the popup is its backdrop, outside the card.
            QTest::mouseClick(f.popup(), Qt::LeftButton, {}, QPoint(20, 20));
        }
        // Still fading: input stays locked until the 0.2 s are over.
        QVERIFY(f.controller->categoryPopup()->isCreatingCategory());
        const QPointF before = f.controller->offset();
        // A wheel step during the fade-out must leave the offset alone, because canvas input is
        // locked.
        f.wheel(ColumnsFixture::emptySpot, QPoint(10, 10));
        QCOMPARE(f.controller->offset(), before);
        // Half-way the whole popup is half faded and shrinking towards 0.8.
        f.clock.advance(CanvasCategoryPopup::popupFadeOutMs / 2);
        QVERIFY(f.popup());
        const qreal scale = CanvasOverlayFade::scale(f.popup());
        // At half of the fade-out the scale is on its way from 1 to 0.8. Halfway in a straight
        // line would be 0.9.
        QVERIFY2(scale > 0.85 && scale < 0.95, qPrintable(QString::number(scale)));
        const qreal opacity = CanvasOverlayFade::opacity(f.popup());
        QVERIFY2(opacity > 0.3 && opacity < 0.7, qPrintable(QString::number(opacity)));
        f.clock.advance(CanvasCategoryPopup::popupFadeOutMs / 2);
        QVERIFY(!f.controller->categoryPopup()->isCreatingCategory());
        QVERIFY(!f.controller->categoryPopup()->popup());
        // Escape here closed the popup only; the view's own window was not minimised.
        QVERIFY(!f.window()->isMinimized());
        f.wheel(ColumnsFixture::emptySpot, QPoint(10, 10));
        // Once the fade-out ends the lock lifts, and the same wheel step now pans.
        QVERIFY(f.controller->offset() != before);
        QCOMPARE(columns(*f.controller).size(), leave == QLatin1String("return") ? 2 : 1);
        // A new right press opens a fresh popup, so the popup controller is ready again.
        f.rightPress(QPointF(50, 700));
        QVERIFY(f.popup());
        QVERIFY(f.popup()->isVisible());
    }

    // A second Return or a Save click while the popup fades out creates nothing more: one
    // category, one column.
    void confirmationsWhileHidingAreIgnored_data()
    {
        QTest::addColumn<bool>("saveClick");
        QTest::newRow("Return twice") << false;
        QTest::newRow("Return, then Save") << true;
    }
    void confirmationsWhileHidingAreIgnored()
    {
        QFETCH(bool, saveClick);
        ColumnsFixture f;
        QVERIFY(f.showAllTasks());
        QVERIFY(f.activate());
        f.showEmptySpot();
        f.rightPress(ColumnsFixture::emptySpot);
        QVERIFY(f.popup() && f.popup()->isVisible());
        f.popup()->nameField()->setText(QStringLiteral("Work"));
        QWindow *window = f.controller->view()->windowHandle();
        QTest::keyClick(window, Qt::Key_Return);
        // Halfway through the fade-out, the popup is still visible and could still take input.
        f.clock.advance(CanvasCategoryPopup::popupFadeOutMs / 2);
        QVERIFY(f.popup() && f.popup()->isVisible()); // still fading out
        if (saveClick)
            QTest::mouseClick(f.popup()->saveButton(), Qt::LeftButton);
        else
            QTest::keyClick(window, Qt::Key_Return);
        // waitForColumns stops as soon as there are two columns.
        QVERIFY(f.waitForColumns(2));
        // A second save, if one had been made, would land here: the clock runs well past the fade
        // and the events are handled.
        f.clock.advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(columns(*f.controller).size(), 2);
        ModelContext check(f.store.get());
        // The store holds one "Work" category, not two.
        QCOMPARE(check.fetch<CategoryData>(Predicate::equal(QStringLiteral("title"), QStringLiteral("Work"))).size(), 1);
    }

    // Escape while a column's title or search field is typed in is that field's: the title
    // editor puts the old title back and closes; the canvas window is not minimised. With no
    // field in use, Escape minimises the window as before.
    void escapeInAColumnEditor_data()
    {
        QTest::addColumn<bool>("title");
        QTest::newRow("title editor") << true;
        QTest::newRow("search field") << false;
    }
    void escapeInAColumnEditor()
    {
        QFETCH(bool, title);
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        f.storeAllTasks();
        storedCategory(f.context.get(), QStringLiteral("Work"), {60, 1540}, f.clock.now());
        // With a coordinator and in its own window, because only a window can be minimised by
        // Escape.
        f.setUp(true, true);
        QVERIFY(f.waitForColumns(2));
        QVERIFY(f.activate());
        CategoryView *column = f.column(QStringLiteral("Work"));
        QVERIFY(column);
        f.canvas()->setFocus();
        QLineEdit *editor = nullptr;
        if (title) {
            column->titleEdit()->start();
            editor = column->titleEdit()->editor();
        } else {
            column->controls()->searchField()->setSearchFocused(true);
            editor = column->controls()->searchField()->input();
        }
        QVERIFY(editor->hasFocus());
        // The canvas reports the focused editor; the check makes sure it sees the one just
        // focused.
        QCOMPARE(f.canvas()->focusedContentEditor(), editor);
        QWindow *window = f.window()->windowHandle();
        QTest::keyClick(window, Qt::Key_End);
        for (char c : QByteArray("ly"))
            QTest::keyClick(window, c);
        // The title editor starts with the old title, so End then "ly" gives "Workly". The search
        // field starts empty.
        QCOMPARE(editor->text(), title ? QStringLiteral("Workly") : QStringLiteral("ly"));

        // This Escape is taken by the focused field, so it must not minimise the window.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!f.window()->isMinimized());
        if (title) {
            QVERIFY(!column->titleEdit()->isEditing());
            // Leaving the title editor with Escape puts back "Work", the title before editing, and
            // the category keeps it.
            QCOMPARE(column->titleEdit()->editingText(), QStringLiteral("Work"));
            QCOMPARE(column->category().title, QStringLiteral("Work"));
            QVERIFY(!f.canvas()->focusedContentEditor());
        } else {
            // Focus leaves the search field by hand, so the next Escape finds no field in use.
            column->controls()->searchField()->setSearchFocused(false);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        // With no field in use, Escape reaches the canvas and minimises its window.
        QVERIFY(f.window()->isMinimized());
    }

    void confirmationWithoutCoordinatorKeepsThePopup()
    {
        ColumnsFixture f;
        f.storeAllTasks();
        f.setUp(false);
        QVERIFY(f.waitForColumns(1));
        f.controller->categoryPopup()->show(QPointF(500, 400));
        f.popup()->nameField()->setText(QStringLiteral("Nowhere"));
        // Without a coordinator, confirming does nothing visible: after a full second the popup is
        // still up and there is no second column.
        f.popup()->confirmName();
        f.clock.advance(1000);
        QVERIFY(f.popup());
        QCOMPARE(columns(*f.controller).size(), 1);
    }

    // The column added after a confirmation is the created category's, found by id: an older
    // category of the same title (here created "later" by a clock that was set back) gets no
    // second column, and the new one gets its own.
    void createdColumnIsFoundById()
    {
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        // The stored "Ideas" gets a createdAt one day after the clock's now. The new category made
        // below is therefore the older of the two, by date.
        CategoryData *older = storedCategory(f.context.get(), QStringLiteral("Ideas"), {60, 1540}, f.clock.now().addDays(1));
        f.setUp();
        QVERIFY(f.waitForColumns(1));
        f.controller->categoryPopup()->show(QPointF(500, 400));
        f.popup()->nameField()->setText(QStringLiteral("Ideas"));
        f.popup()->confirmName();
        QVERIFY(f.waitForColumns(2));
        f.clock.advance(1000);
        const QList<CanvasComponentPtr> shown = columns(*f.controller);
        QCOMPARE(shown.size(), 2);
        // The first column still shows the stored category. The second has a new id with the same
        // title, so it was found by id.
        QCOMPARE(shown[0]->type().category().id, older->id());
        QVERIFY(shown[1]->type().category().id != older->id());
        QCOMPARE(shown[1]->type().category().title, QStringLiteral("Ideas"));
    }

    // A creation whose save fails adds no column, whatever else carries the title.
    void failedCreationAddsNoColumn()
    {
        // A file store, so a second connection can hold the database's write lock.
        ColumnsFixture f(true);
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        storedCategory(f.context.get(), QStringLiteral("Ideas"), {60, 1540}, f.clock.now());
        f.setUp();
        QVERIFY(f.waitForColumns(1));
        LogCapture::Scope log;
        {
            RawConnection other(f.store.get());
            // BEGIN IMMEDIATE takes the write lock and keeps it until this scope ends, so the
            // creation's save fails.
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
            f.controller->categoryPopup()->show(QPointF(500, 400));
            f.popup()->nameField()->setText(QStringLiteral("Ideas"));
            f.popup()->confirmName();
            // The clock advances inside the scope, so the save attempt runs while the lock is
            // held.
            f.clock.advance(1000);
        }
        // After the lock is released there is still one column. The stored "Ideas" is not taken as
        // the new one.
        QCOMPARE(columns(*f.controller).size(), 1);
        QVERIFY(log.contains(QStringLiteral("🎯 ❌ Failed to find newly created category in database")));
    }

    void categoryDeletedRemovesTheColumn()
    {
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        CategoryData *work = storedCategory(f.context.get(), QStringLiteral("Work"), {2240, 1540}, f.clock.now().addSecs(1));
        f.storeAllTasks();
        f.setUp();
        QVERIFY(f.waitForColumns(2));
        NotificationCenter::defaultCenter().post(CategoriesNotifications::categoryDeleted, {}, {{QStringLiteral("categoryId"), work->id().toString()}});
        // Posting the notification alone does not remove the column.
        QCOMPARE(columns(*f.controller).size(), 2);
        // Through the columns' own view model: the store loses it and the column goes.
        auto *viewModel = qobject_cast<CategoryViewModel *>(columns(*f.controller).last()->type().categoryViewModel());
        QVERIFY(viewModel);
        // Lets the view model's list load before it is asked to delete.
        f.clock.runPending(); // its list loads first
        viewModel->deleteCategory(work->id());
        // Runs the queued work the deletion started; by then the column is gone.
        f.clock.runPending();
        QCOMPARE(columns(*f.controller).size(), 1);
        QCOMPARE(columns(*f.controller).first()->type().category().title, QStringLiteral("All Tasks"));
    }

    // "Category View" or a reset while the first load is still under way (posted, or its fetch
    // running) shows every category once: the later load supersedes the first.
    void loadWhileLoadingShowsColumnsOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("fetchRunning");
        QTest::newRow("Category View, load posted") << false << false;
        QTest::newRow("Category View, fetch running") << false << true;
        QTest::newRow("reset, load posted") << true << false;
        QTest::newRow("reset, fetch running") << true << true;
    }
    void loadWhileLoadingShowsColumnsOnce()
    {
        QFETCH(bool, reset);
        QFETCH(bool, fetchRunning);
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        f.storeAllTasks();
        storedCategory(f.context.get(), QStringLiteral("Work"), {60, 1540}, f.clock.now());
        f.setUp();
        // Runs the queued load, which starts its fetch on the thread pool. Without event handling
        // its result is not yet delivered.
        if (fetchRunning)
            f.clock.runPending(); // the fetch is on the thread pool; its result not yet delivered
        QCOMPARE(columns(*f.controller).size(), 0);
        // The second load starts while the first is still posted or fetching.
        if (reset)
            f.controller->resetCanvasAndDatabase(f.context);
        else
            f.controller->addCategoryView();
        const int expected = reset ? 1 : 2; // a reset leaves the seeded "All Tasks" alone
        QVERIFY(f.waitForColumns(expected));
        // Twenty more rounds give any superseded load time to deliver too, so a late duplicate
        // would show up.
        for (int i = 0; i < 20; ++i) {
            f.clock.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QSet<QUuid> ids;
        for (const CanvasComponentPtr &c : columns(*f.controller))
            ids.insert(c->type().category().id);
        QCOMPARE(columns(*f.controller).size(), expected);
        // The ids must also be distinct, not just the count right, so no category has two columns.
        QCOMPARE(ids.size(), expected);
        // Besides the columns, the canvas holds only the welcome component.
        QCOMPARE(f.canvas()->components().size(), expected + 1); // and the welcome component
    }

    void loadFailureKeepsTheWelcomeComponent()
    {
        ColumnsFixture f;
        Settings::instance().setValue(kVersionKey, QStringLiteral("2.0.0"));
        RawConnection damage(f.store.get());
        // Dropping the table makes the category fetch fail.
        QVERIFY(damage.exec(QStringLiteral("DROP TABLE CategoryData")));
        LogCapture::Scope log;
        f.setUp(false);
        // Runs at most 100 rounds, stopping as soon as the failure line has been logged.
        for (int i = 0; i < 100 && log.lines().filter(QStringLiteral("Failed to load categories from database: ")).isEmpty(); ++i) {
            f.clock.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The failure is logged exactly once.
        QCOMPARE(log.lines().filter(QStringLiteral("Failed to load categories from database: ")).size(), 1);
        QCOMPARE(columns(*f.controller).size(), 0);
        // The welcome component is all that remains on the canvas.
        QCOMPARE(f.canvas()->components().size(), 1);
    }
};

TAVO_TEST_MAIN(TestCategoryComponents)
#include "tst_category_components.moc"
