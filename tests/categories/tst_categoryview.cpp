#include "ManualAnimationDriver.h"
#include "NotificationSpy.h"
#include "PainterWarnings.h"
#include "TaskViewFixture.h"
#include "TestMain.h"
#include "Platform/ModalPrompt.h"
#include "Platform/UuidText.h"
#include "categories/CanvasTaskItemView.h"
#include "categories/CardDropDelegate.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryStyleSearchField.h"
#include "categories/CategoryCardGrid.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryTitleEdit.h"
#include "categories/CategoryView.h"
#include "categories/EmptyTaskCardView.h"
#include "categories/TaskCardBehaviours.h"
#include "categories/TaskCardView.h"
#include "categories/TaskWebContentView.h"
#include "model/CategoryData.h"
#include "theme/CircleButton.h"
#include "theme/Color.h"
#include "categories/Notifications.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace L = CategoryColumnLayout;

// Records what the column asks of the category list view model.
struct FakeActions : CategoryColumnActions {
    QList<QPair<QUuid, QString>> renames;
    QList<QUuid> deletes;
    QList<QPair<QUuid, QUuid>> moves;
    void renameCategory(const QUuid &id, const QString &title) override { renames.append({id, title}); }
    void deleteCategory(const QUuid &id) override { deletes.append(id); }
    void moveTask(const QUuid &task, const QUuid &category) override { moves.append({task, category}); }
    QHash<QUuid, QString> stored;
    std::optional<QString> storedTitle(const QUuid &id) const override
    {
        return stored.contains(id) ? std::optional<QString>(stored.value(id)) : std::nullopt;
    }
    QList<std::function<void()>> failureObservers;
    void observeFailures(QObject *, std::function<void()> callback) override { failureObservers.append(std::move(callback)); }
    void fail()
    {
        for (const auto &f : std::as_const(failureObservers))
            f();
    }
};

// The category column: its layout, header bar and search, title editor, alerts, detail mode,
// drops, the add-task card and task deletion.
class CategoryViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TaskViewFixture> f;
    std::shared_ptr<FakeActions> actions;

    CategoryData *makeCategory(const QString &title)
    {
        auto *c = new CategoryData(QUuid::createUuid(), title, f->clock.now(), 2240, 1540);
        f->context->insert(c);
        f->context->save();
        return c;
    }
    TaskData *addTask(CategoryData *category, const QString &title, StreamStatus status = StreamStatus::Idle,
                      std::optional<QString> summary = std::nullopt)
    {
        TaskData *t = f->makeTask(title, status, false);
        t->setSummary(summary);
        f->context->insert(t);
        t->setCategory(category);
        f->context->save();
        f->clock.advance(1000); // distinct creation dates
        return t;
    }
    std::unique_ptr<CategoryView> column(CategoryData *category)
    {
        auto view = std::make_unique<CategoryView>(CategoryModel(category), actions, f->context);
        view->setGeometryResolvers([](const QWidget *, const QRectF &r) { return r; },
                                   [] { return std::optional<QRectF>(QRectF(0, 0, 1920, 1080)); });
        return view;
    }
    static QStringList titles(const QList<TaskData *> &tasks)
    {
        QStringList out;
        for (TaskData *t : tasks)
            out << t->title();
        return out;
    }
    static void key(QWidget *w, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<TaskViewFixture>();
        actions = std::make_shared<FakeActions>();
    }
    void cleanup()
    {
        ModalPrompt::setResponder(nullptr);
        TaskCardBehaviours::setStreamStopper(nullptr);
        actions.reset();
        f.reset();
    }

    // Six fixed 224-point columns, 28 apart, centred in the 1630-point stack of a 1670 column.
    void layoutTable_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("gridHeight");
        const int header = 96;
        const int top = L::outerPadding + header + L::stackSpacing + L::gridPadding;
        const int left = L::outerPadding + L::gridPadding + (1630 - 32 - 1484) / 2;
        QTest::newRow("only the add card") << 1 << 0 << QRect(left, top, 224, 290) << 290 + 32;
        QTest::newRow("sixth in the first row") << 6 << 5 << QRect(left + 5 * 252, top, 224, 290) << 290 + 32;
        QTest::newRow("seventh opens a row") << 7 << 6 << QRect(left, top + 318, 224, 290) << 2 * 290 + 28 + 32;
        QTest::newRow("thirteen items") << 13 << 12 << QRect(left, top + 2 * 318, 224, 290) << 3 * 290 + 2 * 28 + 32;
    }
    void layoutTable()
    {
        QFETCH(int, items);
        QFETCH(int, index);
        QFETCH(QRect, rect);
        QFETCH(int, gridHeight);
        QCOMPARE(L::columnWidth, 1670);
        QCOMPARE(L::gridWidth(), 1484);
        QCOMPARE(L::headerRowHeight(58), 96);
        QCOMPARE(L::gridItemRect(index, 96), rect);
        QCOMPARE(L::gridHeight(items), gridHeight);
    }

    void columnPlacesCardsAndGrows()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        for (int i = 0; i < 7; ++i)
            addTask(work, QStringLiteral("Task %1").arg(i));
        auto view = column(work);
        QCOMPARE(view->width(), 1670);
        QCOMPARE(view->cardGrid()->cardViews().size(), 7);
        const int header = L::headerRowHeight(view->titleEdit()->label()->height());
        QCOMPARE(view->cardGrid()->cardViews().at(6)->geometry().adjusted(12, 12, -12, -12), L::gridItemRect(6, header));
        QCOMPARE(view->cardGrid()->emptyCard()->geometry(), L::gridItemRect(7, header));
        QCOMPARE(view->height(), L::columnHeight(8, header, 0, false, 88));
    }

    void headerSizeTable_data()
    {
        QTest::addColumn<int>("taskCount");
        QTest::addColumn<bool>("activated");
        QTest::addColumn<int>("headerWidth");
        QTest::addColumn<int>("fieldWidth");
        QTest::addColumn<int>("deletePill");
        QTest::newRow("empty") << 0 << false << 320 << 0 << 48;
        QTest::newRow("one, activated") << 1 << true << 711 << 439 << 48;
        QTest::newRow("three") << 3 << false << 711 << 439 << 48;
        QTest::newRow("four") << 4 << false << 963 << 264 << 182;
        QTest::newRow("seven") << 7 << false << 1215 << 520 << 182;
    }
    void headerSizeTable()
    {
        QFETCH(int, taskCount);
        QFETCH(bool, activated);
        QFETCH(int, headerWidth);
        QFETCH(int, fieldWidth);
        QFETCH(int, deletePill);
        using C = CategoryControlsComponent;
        const C::SizeConfiguration size = C::sizeConfiguration(taskCount, activated);
        QCOMPARE(C::headerWidth(size), headerWidth);
        QCOMPARE(C::searchFieldWidth(size), fieldWidth);
        QCOMPARE(C::pillWidth(C::Pill::deleteCategory, C::isExpanded(size)), deletePill);
        C bar;
        bar.setTaskCount(taskCount);
        if (activated)
            bar.activateSearch();
        QCOMPARE(bar.width(), headerWidth);
        QCOMPARE(bar.showsSearchField(), fieldWidth > 0);
        if (fieldWidth > 0)
            QCOMPARE(bar.searchField()->width(), fieldWidth);
    }

    // Only the delete pill acts, and only in an ordinary column with no streaming task.
    void headerButtons()
    {
        CategoryControlsComponent bar;
        int deletes = 0;
        bar.setOnDeleteCategory([&deletes] { ++deletes; });
        for (auto pill : {CategoryControlsComponent::Pill::notification, CategoryControlsComponent::Pill::date,
                          CategoryControlsComponent::Pill::select})
            QVERIFY(!bar.pill(pill)->isEnabled());
        QAbstractButton *del = bar.pill(CategoryControlsComponent::Pill::deleteCategory);
        QVERIFY(del->isEnabled());
        bar.setHasRunningTasks(true);
        QVERIFY(!del->isEnabled());
        del->click();
        QCOMPARE(deletes, 0);
        bar.setHasRunningTasks(false);
        bar.setIsAllTasksCategory(true);
        QVERIFY(!del->isEnabled());
        bar.setIsAllTasksCategory(false);
        del->click();
        QCOMPARE(deletes, 1);
    }

    // Every image of the bar exists: the round button, the field's magnifier, the pills' badges,
    // icons and chevron (a missing one draws nothing and warns on every repaint).
    void headerDrawsItsImages()
    {
        PainterWarnings warnings;
        for (int taskCount : {1, 4}) {
            CategoryControlsComponent bar;
            bar.setTaskCount(taskCount);
            bar.resize(bar.sizeHint());
            bar.grab();
            if (taskCount == 1) {
                const QImage button = bar.searchButton()->grab().toImage();
                QVERIFY(button.pixelColor(button.width() / 2, 0).alpha() > 0); // its ring
            }
        }
        QVERIFY2(f->log().filter(QStringLiteral("Missing image")).isEmpty(), qPrintable(f->log().join(u'\n')));
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

    // With one task the round button opens the field, which takes the keyboard 0.1 s later; clearing
    // the text closes it again. A second task keeps the field and resets the activation.
    void searchActivation()
    {
        CategoryControlsComponent bar;
        bar.setTaskCount(1);
        QVERIFY(!bar.showsSearchField());
        bar.searchButton()->click();
        QVERIFY(bar.isSearchActivated());
        QCOMPARE(bar.width(), 711);
        QVERIFY(!bar.isSearchFocused());
        f->clock.advance(99);
        QVERIFY(!bar.isSearchFocused());
        f->clock.advance(1);
        QVERIFY(bar.isSearchFocused());
        bar.searchField()->setSearchText(QStringLiteral("ab"));
        QVERIFY(bar.searchField()->showsClearButton());
        bar.searchField()->clearButton()->click();
        QVERIFY(!bar.isSearchActivated());
        QVERIFY(!bar.isSearchFocused());
        QVERIFY(!bar.showsSearchField());
        bar.activateSearch();
        bar.setTaskCount(2);
        QVERIFY(!bar.isSearchActivated());
        QVERIFY(bar.showsSearchField());
        bar.setTaskCount(1);
        QVERIFY(!bar.showsSearchField());
    }

    void searchFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "" << QStringList{"Plan trip", "  ab here", "Budget"};
        QTest::newRow("blanks only") << "  \n " << QStringList{"Plan trip", "  ab here", "Budget"};
        QTest::newRow("case-insensitive title") << "PLAN" << QStringList{"Plan trip"};
        QTest::newRow("summary") << "flights" << QStringList{"Plan trip"};
        QTest::newRow("untrimmed blanks count") << "  ab" << QStringList{"  ab here"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void searchFilter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        addTask(work, QStringLiteral("Plan trip"), StreamStatus::Idle, QStringLiteral("Book FLIGHTS"));
        addTask(work, QStringLiteral("  ab here"));
        addTask(work, QStringLiteral("Budget"), StreamStatus::Idle, QStringLiteral("xab"));
        auto view = column(work);
        view->setSearchText(search);
        QCOMPARE(titles(view->filteredTasks()), shown);
        QCOMPARE(view->cardGrid()->cardViews().size(), shown.size());
        QCOMPARE(view->controls()->taskCount(), 3); // the header counts every task
    }

    void titleEditor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("logPrefix");
        QTest::newRow("reserved with blanks") << " All Tasks " << "Work" << false << "❌ Cannot rename category to 'All Tasks' - this name is reserved";
        QTest::newRow("reserved in capitals") << "ALL TASKS" << "Work" << false << "❌ Cannot rename category to 'All Tasks'";
        QTest::newRow("unchanged") << "Work" << "Work" << false << "";
        QTest::newRow("blank") << "   " << "Work" << false << "";
        QTest::newRow("near miss") << "All Tasks 2" << "All Tasks 2" << true << "✅ Category title updated: 'Work' → 'All Tasks 2'";
        QTest::newRow("trimmed") << "  Home \n" << "Home" << true << "✅ Category title updated: 'Work' → 'Home' (ID: ";
    }
    void titleEditor()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(bool, renamed);
        QFETCH(QString, logPrefix);
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        auto view = column(work);
        view->titleEdit()->start();
        QVERIFY(view->titleEdit()->isEditing());
        QCOMPARE(view->titleEdit()->editingText(), QStringLiteral("Work"));
        view->titleEdit()->setEditingText(typed);
        view->titleEdit()->commit();
        view->titleEdit()->commit(); // Return, then the focus loss it causes
        QVERIFY(!view->titleEdit()->isEditing());
        QVERIFY(!view->titleEdit()->fieldFocused());
        QCOMPARE(view->category().title, title);
        QCOMPARE(view->titleEdit()->label()->text(), title);
        QCOMPARE(actions->renames.size(), renamed ? 1 : 0);
        if (renamed) {
            QCOMPARE(actions->renames.first().second, title);
            const QString expected = QStringLiteral("✅ Category title updated: 'Work' → '") + title + QStringLiteral("' (ID: ")
                                     + UuidText::toText(work->id()) + QStringLiteral(")");
            QCOMPARE(f->logCount(expected), 1);
            QVERIFY(expected.contains(work->id().toString(QUuid::WithoutBraces).toUpper()));
        }
        if (logPrefix.isEmpty()) {
            QCOMPARE(f->logCount(QStringLiteral("✅ Category title")) + f->logCount(QStringLiteral("❌ Cannot rename")), 0);
        } else {
            QCOMPARE(f->logCount(logPrefix), 1);
        }
    }

    // The label and the editor cross-fade with the spring, and the header controls follow the
    // title's right edge from one to the other. Inside a canvas proxy, where graphics effects draw
    // nothing, both paint their own opacity without a painter warning.
    void titleEditorSprings()
    {
        ManualAnimationDriver frames;
        PainterWarnings warnings;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        QGraphicsScene scene;
        CategoryView *view = column(work).release();
        scene.addWidget(view); // the scene owns it now
        auto controlsAfter = [view](QWidget *title) { return title->geometry().right() + 1 + L::headerSpacing; };
        auto render = [&scene] {
            QImage image(scene.sceneRect().size().toSize() / 4, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            scene.render(&p);
        };

        struct Stage {
            qreal presence;
            int controlsX;
        };
        const int labelX = controlsAfter(view->titleEdit()->label());
        view->titleEdit()->start();
        const int editorX = controlsAfter(view->titleEdit()->editor());
        QVERIFY(editorX > labelX);
        view->titleEdit()->setEditingText(QStringLiteral("Home"));
        view->titleEdit()->commit();
        QVERIFY(!view->titleEdit()->isEditing());
        frames.advanceBy(1500);
        const int homeX = controlsAfter(view->titleEdit()->label());

        // Opening the editor, then closing it on a new title: start, middle and end.
        for (const bool opening : {true, false}) {
            if (opening)
                view->titleEdit()->start();
            else
                view->titleEdit()->commit();
            const Stage start{opening ? 0.0 : 1.0, opening ? homeX : editorX};
            const Stage end{opening ? 1.0 : 0.0, opening ? editorX : homeX};
            QCOMPARE(view->titleEdit()->editorPresence(), start.presence);
            QCOMPARE(view->controls()->x(), start.controlsX);
            QVERIFY(!view->titleEdit()->label()->isHidden() && !view->titleEdit()->editor()->isHidden()); // both drawn while they cross

            frames.advanceBy(100);
            const qreal middle = view->titleEdit()->editorPresence();
            QVERIFY2(middle > 0.05 && middle < 0.95, qPrintable(QString::number(middle)));
            const int x = view->controls()->x();
            QVERIFY2(x > std::min(start.controlsX, end.controlsX) && x < std::max(start.controlsX, end.controlsX), qPrintable(QString::number(x)));
            render();

            frames.advanceBy(1500);
            QCOMPARE(view->titleEdit()->editorPresence(), end.presence);
            QCOMPARE(view->controls()->x(), end.controlsX);
            QCOMPARE(view->titleEdit()->label()->isHidden(), opening);
            QCOMPARE(view->titleEdit()->editor()->isHidden(), !opening);
            render();
        }
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

    // A rename the store refused: the column shows the stored title again.
    void failedRenameRestoresTitle()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        actions->stored.insert(work->id(), QStringLiteral("Work"));
        auto view = column(work);
        view->titleEdit()->start();
        view->titleEdit()->setEditingText(QStringLiteral("Home"));
        view->titleEdit()->commit();
        QCOMPARE(view->titleEdit()->label()->text(), QStringLiteral("Home"));
        actions->fail();
        QCOMPARE(view->category().title, QStringLiteral("Work"));
        QCOMPARE(view->titleEdit()->label()->text(), QStringLiteral("Work"));
    }

    void titleEscapeAndReservedColumn()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        auto view = column(work);
        view->titleEdit()->start();
        view->titleEdit()->editor()->setText(QStringLiteral("Wor"));
        key(view->titleEdit()->editor(), Qt::Key_A);
        QVERIFY(view->titleEdit()->isEditing());
        key(view->titleEdit()->editor(), Qt::Key_Escape);
        QVERIFY(!view->titleEdit()->isEditing());
        QCOMPARE(view->titleEdit()->editingText(), QStringLiteral("Work"));
        QVERIFY(actions->renames.isEmpty());

        CategoryData *all = makeCategory(QStringLiteral("All Tasks"));
        auto allView = column(all);
        QTest::mouseDClick(allView->titleEdit()->label(), Qt::LeftButton);
        QVERIFY(!allView->titleEdit()->isEditing());
        QVERIFY(!allView->controls()->isDeleteEnabled());
        QCOMPARE(allView->titleEdit()->label()->palette().color(QPalette::WindowText).alphaF(), Color::textPrimary().alphaF() * 0.8f);
    }

    // Nothing in a column is drawn in a clear colour, whatever the host's palette holds.
    void textColoursAreNeverClear()
    {
        QCOMPARE(CategoryView::textColour(Qt::transparent), Color::textPrimary());
        QCOMPARE(CategoryView::textColour(QColor()), Color::textPrimary());
        QCOMPARE(CategoryView::textColour(Qt::red), QColor(Qt::red));
        QWidget host;
        QPalette clear = host.palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            clear.setColor(role, Qt::transparent);
        host.setPalette(clear);
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        auto view = column(work);
        view->setParent(&host);
        QVERIFY(view->titleEdit()->label()->palette().color(QPalette::WindowText).alpha() > 0);
        QVERIFY(view->titleEdit()->editor()->palette().color(QPalette::Text).alpha() > 0);
        QVERIFY(view->palette().color(QPalette::ButtonText).alpha() > 0);
        view->setParent(nullptr);
    }

    void deleteAlertTexts()
    {
        const PromptRequest running = CategoryView::deleteCategoryAlert(QStringLiteral("Work"), true, 1, 3);
        QCOMPARE(running.title, QStringLiteral("Delete Category"));
        QCOMPARE(running.text, QStringLiteral("Cannot delete 'Work' because 1 task(s) are currently running.\n\n"
                                              "Please wait for all tasks to complete before deleting this category."));
        QCOMPARE(running.buttons, QStringList{QStringLiteral("Cancel")});
        const PromptRequest idle = CategoryView::deleteCategoryAlert(QStringLiteral("Work"), false, 0, 3);
        QCOMPARE(idle.text, QStringLiteral("Are you sure you want to delete 'Work'?\n\nThis will also delete all 3 task(s) in this "
                                           "category.\n\nThis action cannot be undone."));
        QCOMPARE(idle.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}));
    }

    void deleteCategoryFlow()
    {
        QList<PromptRequest> asked;
        int answer = 1;
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            asked.append(r);
            return answer;
        });
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *streaming = addTask(work, QStringLiteral("A"), StreamStatus::Streaming);
        addTask(work, QStringLiteral("B"));
        auto view = column(work);
        QVERIFY(view->hasRunningTasks());
        QCOMPARE(view->runningTasksCount(), 1);
        view->requestDeleteCategory();
        f->clock.runPending();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().text.startsWith(QStringLiteral("Cannot delete 'Work' because 1 task(s)")));
        QVERIFY(actions->deletes.isEmpty());
        QVERIFY(!view->showDeleteConfirmation());

        streaming->setStreamStatus(StreamStatus::Completed);
        f->context->save();
        f->clock.runPending();
        QVERIFY(view->controls()->isDeleteEnabled());
        view->requestDeleteCategory();
        f->clock.runPending();
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked.last().text.contains(QStringLiteral("delete all 2 task(s)")));
        QCOMPARE(actions->deletes, QList<QUuid>{work->id()});

        CategoryData *all = makeCategory(QStringLiteral("All Tasks"));
        auto allView = column(all);
        allView->requestDeleteCategory();
        f->clock.runPending();
        QCOMPARE(asked.size(), 2);
    }

    // Opening waits 0.3 s, a second tap meanwhile changes nothing, the newest row is on top, and
    // at most ten are open.
    void detailOpening()
    {
        NotificationSpy spy;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        QList<TaskData *> tasks;
        for (int i = 0; i < 11; ++i)
            tasks << addTask(work, QStringLiteral("T%1").arg(i));
        auto view = column(work);
        view->detailMode()->handleTaskTap(tasks[0]);
        f->clock.advance(200);
        view->detailMode()->handleTaskTap(tasks[0]);
        QVERIFY(view->detailMode()->preparingForDetail().contains(tasks[0]->id()));
        QVERIFY(view->detailMode()->selectedTasks().isEmpty());
        f->clock.advance(100);
        QCOMPARE(view->detailMode()->selectedTasks(), QList<TaskData *>{tasks[0]});
        f->clock.advance(300);
        QCOMPARE(view->detailMode()->selectedTasks().size(), 1);
        QVERIFY(view->detailMode()->showsDetailArea());
        QVERIFY(view->detailArea()->detailCard(tasks[0]->id()));
        QCOMPARE(view->detailArea()->webContent(tasks[0]->id())->pageURL(), TaskWebContentView::defaultPageURLString());
        QCOMPARE(view->cardGrid()->cardViews().size(), 11); // still in the grid

        const QList<Notification> scrolls = spy.named(CategoriesNotifications::canvasScrollToCategory);
        QCOMPARE(scrolls.size(), 1);
        const auto scroll = NotificationCenter::decode<CategoriesNotifications::CanvasScrollToCategoryPayload>(scrolls.first());
        QVERIFY(scroll);
        QCOMPARE(scrolls.first().userInfo.value(QStringLiteral("x")).typeId(), QMetaType::Double);
        QCOMPARE(scroll->y, 1540.0);
        // The shift goes as the integer 250, without a horizontal one.
        QVERIFY(!scrolls.first().userInfo.contains(QStringLiteral("dx")));
        QCOMPARE(scrolls.first().userInfo.value(QStringLiteral("dy")).typeId(), QMetaType::Int);
        QCOMPARE(scrolls.first().userInfo.value(QStringLiteral("dy")).toInt(), 250);
        // The new row measured itself: a delta at once and the zoom 0.05 s later.
        QCOMPARE(spy.count(CategoriesNotifications::canvasScrollDelta), 1);
        QCOMPARE(spy.count(CategoriesNotifications::canvasZoomToDetail), 1);

        for (int i = 1; i < 11; ++i) {
            view->detailMode()->handleTaskTap(tasks[i]);
            f->clock.advance(300);
        }
        QCOMPARE(view->detailMode()->selectedTasks().size(), 10);
        QCOMPARE(view->detailMode()->selectedTasks().first(), tasks[9]);
        QCOMPARE(view->detailMode()->selectedTasks().last(), tasks[0]);
        QVERIFY(!view->detailMode()->preparingForDetail().contains(tasks[10]->id()));
        // Newest on top in the layout too.
        QVERIFY(view->detailArea()->detailCard(tasks[9]->id())->y() < view->detailArea()->detailCard(tasks[0]->id())->y());
    }

    // A tap on an open task scrolls to its row: delta = window centre − (row centre + 24).
    void tapOnOpenTask()
    {
        NotificationSpy spy;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *t = addTask(work, QStringLiteral("T"));
        auto view = column(work);
        view->detailMode()->handleTaskTap(t);
        f->clock.advance(400);
        spy.clear();
        const QRectF row = view->detailMode()->detailFrames().value(t->id());
        QVERIFY(!row.isEmpty());
        view->detailMode()->handleTaskTap(t);
        const QList<Notification> deltas = spy.named(CategoriesNotifications::canvasScrollDelta);
        QCOMPARE(deltas.size(), 1);
        QCOMPARE(deltas.first().userInfo.value(QStringLiteral("dx")).typeId(), QMetaType::Double);
        QCOMPARE(deltas.first().userInfo.value(QStringLiteral("dx")).toDouble(), 960.0 - row.center().x());
        QCOMPARE(deltas.first().userInfo.value(QStringLiteral("dy")).toDouble(), 540.0 - (row.center().y() + 24));
        QCOMPARE(spy.count(CategoriesNotifications::canvasZoomToDetail), 0);
        f->clock.advance(50);
        QCOMPARE(spy.count(CategoriesNotifications::canvasZoomToDetail), 1);
        QCOMPARE(view->detailMode()->selectedTasks().size(), 1); // taps never close

        // Without a known frame it scrolls to the category instead.
        view->detailMode()->pruneDetailFrames();
        view->setGeometryResolvers(nullptr, [] { return std::optional<QRectF>(); });
        const_cast<QHash<QUuid, QRectF> &>(view->detailMode()->detailFrames()).clear();
        spy.clear();
        view->detailMode()->handleTaskTap(t);
        QCOMPARE(spy.count(CategoriesNotifications::canvasScrollToCategory), 1);
    }

    void detailClosing()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *t = addTask(work, QStringLiteral("T"));
        auto view = column(work);
        view->detailMode()->handleTaskTap(t);
        f->clock.advance(300);
        view->detailMode()->closeTaskDetail(t);
        view->detailMode()->closeTaskDetail(t);
        QVERIFY(view->detailMode()->fadingOutTasks().contains(t->id()));
        QVERIFY(view->detailArea()->detailCard(t->id())); // it keeps its place while it fades
        f->clock.advance(400);
        QVERIFY(view->detailMode()->selectedTasks().isEmpty());
        QVERIFY(view->detailMode()->showsDetailArea()); // the close is still under way
        QVERIFY(view->detailMode()->preparingForClose().contains(t->id()));
        f->clock.advance(100);
        QVERIFY(!view->detailMode()->showsDetailArea());
        QVERIFY(view->detailMode()->fadingOutTasks().isEmpty());
        QVERIFY(!view->detailArea()->detailCard(t->id()));
    }

    // A detail row springs in when it opens and fades out with the spring when it closes: its
    // card, close button and web content draw with the row's opacity, and the web content's
    // native view makes way while the row is not fully there.
    void detailRowFadesWithTheSpring()
    {
        ManualAnimationDriver frames;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *t = addTask(work, QStringLiteral("T"));
        auto view = column(work);
        view->show();
        view->detailMode()->handleTaskTap(t);
        f->clock.advance(300);
        const QUuid id = t->id();
        QCOMPARE(view->detailArea()->detailRowOpacity(id), 0.0);
        frames.advanceBy(100);
        const qreal rising = view->detailArea()->detailRowOpacity(id);
        QVERIFY2(rising > 0 && rising < 1, qPrintable(QString::number(rising)));
        QCOMPARE(view->detailArea()->detailCard(id)->paintOpacity(), rising);
        QCOMPARE(view->detailArea()->closeButton(id)->paintOpacity(), rising);
        QCOMPARE(view->detailArea()->webContent(id)->paintOpacity(), rising);
        frames.advanceBy(1500);
        QCOMPARE(view->detailArea()->detailRowOpacity(id), 1.0);

        QSignalSpy ended(view->detailArea()->webContent(id), &TaskWebContentView::placementEnded);
        view->detailMode()->closeTaskDetail(t);
        QCOMPARE(view->detailArea()->detailRowOpacity(id), 1.0); // nothing jumps
        frames.advanceBy(100);
        const qreal falling = view->detailArea()->detailRowOpacity(id);
        QVERIFY2(falling > 0 && falling < 1, qPrintable(QString::number(falling)));
        QCOMPARE(view->detailArea()->webContent(id)->paintOpacity(), falling);
        QCOMPARE(ended.count(), 1);
        frames.advanceBy(300);
        QVERIFY(view->detailArea()->detailRowOpacity(id) < 0.05);
        // Faded out, the row leaves towards the bottom; the emptied area then goes at once.
        f->clock.advance(CategoryView::fadeOutMs);
        QVERIFY(view->detailArea()->isDetailRowLeaving(id));
        QCOMPARE(view->detailArea()->detailAreaPresence(), 1.0);
        frames.advanceBy(50);
        QVERIFY(view->detailArea()->detailRowOffset(id) > 0);
        f->clock.advance(CategoryView::closeSettleMs);
        QVERIFY(!view->detailArea()->detailCard(id));
        QVERIFY(!view->detailArea()->isDetailRowLeaving(id));
        QCOMPARE(view->detailArea()->detailAreaPresence(), 0.0);
        QCOMPARE(view->height(), L::columnHeight(2, L::headerRowHeight(view->titleEdit()->label()->height()), 0, false, 88));
    }

    // Rows and the detail area come in from the bottom edge while they fade in, and a deleted
    // task's row goes back out the same way: only the outermost change moves (the area when it
    // comes or goes with its row, otherwise the row). Start, middle and end on the virtual clock.
    void detailTransitions_data()
    {
        QTest::addColumn<int>("openBefore");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("areaMoves");
        QTest::newRow("first row: the area comes") << 0 << false << true;
        QTest::newRow("second row: the row comes") << 1 << false << false;
        QTest::newRow("deleting the only row: the area goes") << 1 << true << true;
        QTest::newRow("deleting one of two: the row goes") << 2 << true << false;
    }
    void detailTransitions()
    {
        QFETCH(int, openBefore);
        QFETCH(bool, deleting);
        QFETCH(bool, areaMoves);
        ManualAnimationDriver frames;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        QList<TaskData *> tasks;
        for (int i = 0; i < 3; ++i)
            tasks << addTask(work, QStringLiteral("T%1").arg(i));
        auto view = column(work);
        view->show();
        for (int i = 0; i < openBefore; ++i) {
            view->detailMode()->handleTaskTap(tasks[i]);
            f->clock.advance(CategoryView::detailDelayMs);
        }
        frames.advanceBy(1500);
        const int header = L::headerRowHeight(view->titleEdit()->label()->height());
        const int rowHeight = L::detailRowHeight(88);
        const int restingHeight = view->height();

        // The subject: the newest row, opened now or deleted now.
        TaskData *subject = deleting ? tasks[openBefore - 1] : tasks[openBefore];
        const QUuid id = subject->id();
        if (deleting) {
            view->deleteTask(subject);
        } else {
            view->detailMode()->handleTaskTap(subject);
            f->clock.advance(CategoryView::detailDelayMs);
        }
        const qreal away = rowHeight; // a lone row's area is as high as the row
        QCOMPARE(view->detailArea()->isDetailRowLeaving(id), deleting);
        QCOMPARE(view->detailArea()->detailRowOffset(id), deleting ? 0.0 : away);
        QCOMPARE(view->detailArea()->detailRowOpacity(id), deleting ? 1.0 : 0.0);
        if (deleting && areaMoves) // the column keeps the room while the area is seen going
            QCOMPARE(view->height(), restingHeight);

        frames.advanceBy(100);
        const qreal offset = view->detailArea()->detailRowOffset(id);
        const qreal opacity = view->detailArea()->detailRowOpacity(id);
        QVERIFY2(offset > 1 && offset < away - 1, qPrintable(QString::number(offset)));
        QVERIFY2(opacity > 0.01 && opacity < 0.99, qPrintable(QString::number(opacity)));
        const qreal area = view->detailArea()->detailAreaPresence();
        QVERIFY2(areaMoves ? area > 0 && area < 1 : area == 1.0, qPrintable(QString::number(area)));
        const int areaTop = L::outerPadding + L::cardHeight(4, header) + L::cardBottomPadding + L::stackSpacing;
        const int webTop = areaTop + 88 + L::detailRowSpacing;
        if (!deleting) {
            // Drawn where it is now: the card and the web content move together, at the row's opacity.
            QCOMPARE(view->detailArea()->webContent(id)->geometry().top(), webTop + qRound(offset));
            QCOMPARE(view->detailArea()->detailCard(id)->paintOpacity(), opacity);
            QCOMPARE(view->detailArea()->webContent(id)->paintOpacity(), opacity);
        }
        for (TaskData *other : view->detailMode()->selectedTasks()) {
            if (other != subject)
                QCOMPARE(view->detailArea()->detailRowOffset(other->id()), 0.0); // the others stay put
        }

        frames.advanceBy(1500);
        f->clock.runPending();
        QCOMPARE(view->detailArea()->detailAreaPresence(), deleting && areaMoves ? 0.0 : 1.0);
        if (deleting) {
            QVERIFY(!view->detailArea()->isDetailRowLeaving(id));
            QCOMPARE(view->detailArea()->detailRowOpacity(id), 0.0);
            QCOMPARE(view->height(), L::columnHeight(3 - 1, header, openBefore - 1, openBefore > 1, 88));
        } else {
            QCOMPARE(view->detailArea()->detailRowOffset(id), 0.0);
            QCOMPARE(view->detailArea()->detailRowOpacity(id), 1.0);
            QCOMPARE(view->detailArea()->webContent(id)->paintOpacity(), 1.0);
            // At rest the row's widgets stand exactly where the layout puts the newest row.
            QCOMPARE(view->detailArea()->webContent(id)->geometry().top(), webTop);
        }
    }

    void autoExpandTask()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *t = addTask(work, QStringLiteral("T"));
        auto view = column(work);
        view->show();
        f->clock.runPending();
        QCOMPARE(view->detailMode()->notificationObserverCount(), 1);
        view->hide();
        view->show();
        f->clock.runPending();
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(CategoriesNotifications::autoExpandTask), 1);
        auto post = [](const QVariantMap &info) { NotificationCenter::defaultCenter().post(CategoriesNotifications::autoExpandTask, {}, info); };
        const QString id = UuidText::toText(t->id());
        post({{QStringLiteral("taskId"), id}, {QStringLiteral("categoryTitle"), QStringLiteral("work")}});
        post({{QStringLiteral("taskId"), t->id()}, {QStringLiteral("categoryTitle"), QStringLiteral("Work")}});
        post({{QStringLiteral("taskId"), QStringLiteral(" ") + id}, {QStringLiteral("categoryTitle"), QStringLiteral("Work")}});
        post({{QStringLiteral("taskId"), UuidText::newText()}, {QStringLiteral("categoryTitle"), QStringLiteral("Work")}});
        f->clock.advance(1000);
        QVERIFY(view->detailMode()->selectedTasks().isEmpty());
        post({{QStringLiteral("taskId"), id}, {QStringLiteral("categoryTitle"), QStringLiteral("Work")}});
        f->clock.advance(299);
        QVERIFY(view->detailMode()->preparingForDetail().isEmpty());
        f->clock.advance(1);
        QVERIFY(view->detailMode()->preparingForDetail().contains(t->id()));
        f->clock.advance(300);
        QCOMPARE(view->detailMode()->selectedTasks(), QList<TaskData *>{t});
    }

    void drop_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("moves");
        QTest::newRow("upper-case id") << QByteArray("ID") << true;
        QTest::newRow("leading blank") << QByteArray(" ID") << false;
        QTest::newRow("not a uuid") << QByteArray("hello") << false;
        QTest::newRow("braces") << QByteArray("{ID}") << false;
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe") << false;
    }
    void drop()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, moves);
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        const QUuid taskId = QUuid::createUuid();
        payload.replace("ID", UuidText::toText(taskId).toUtf8());
        auto view = column(work);
        QMimeData data;
        data.setData(QStringLiteral("text/plain"), payload);
        QVERIFY(view->performDrop(&data));
        QVERIFY(actions->moves.isEmpty()); // read on a later turn
        f->clock.runPending();
        if (moves)
            QCOMPARE(actions->moves, (QList<QPair<QUuid, QUuid>>{{taskId, work->id()}}));
        else
            QVERIFY(actions->moves.isEmpty());
        QMimeData html;
        html.setHtml(QStringLiteral("<b>x</b>"));
        QVERIFY(!view->performDrop(&html));
    }

    // The live queries move a card between columns by themselves, and a change inside one task
    // leaves the other column untouched.
    void liveQueries()
    {
        CategoryData *a = makeCategory(QStringLiteral("A"));
        CategoryData *b = makeCategory(QStringLiteral("B"));
        TaskData *t = addTask(a, QStringLiteral("T"));
        addTask(b, QStringLiteral("U"));
        auto viewA = column(a);
        auto viewB = column(b);
        const int refreshesB = viewB->refreshCount();
        t->setSummary(QStringLiteral("streamed text"));
        t->setProgress(0.5);
        f->context->save();
        f->clock.runPending();
        QCOMPARE(viewB->refreshCount(), refreshesB);
        t->setCategory(b);
        f->context->save();
        f->clock.runPending();
        QCOMPARE(titles(viewA->categoryTasks()), QStringList{});
        QCOMPARE(titles(viewB->categoryTasks()), (QStringList{"T", "U"}));
        QCOMPARE(viewB->cardGrid()->cardViews().size(), 2);
    }

    void addTaskCard()
    {
        NotificationSpy spy;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        auto view = column(work);
        QTest::mouseClick(view->cardGrid()->emptyCard(), Qt::LeftButton);
        const QList<Notification> asks = spy.named(CategoriesNotifications::focusCanvasAIOverlayWithCategory);
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks.first().userInfo.value(QStringLiteral("categoryTitle")).typeId(), QMetaType::QString);
        QCOMPARE(asks.first().userInfo.value(QStringLiteral("categoryTitle")).toString(), QStringLiteral("Work"));
        QCOMPARE(f->logCount(QStringLiteral("Add new task tapped for category: Work")), 1);
    }

    // The add-task card draws its plus in the primary text colour, and drawing it warns of
    // nothing (a painter on a missing picture draws nothing and warns on every repaint).
    void addTaskCardDrawsItsPlus()
    {
        PainterWarnings warnings;
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        auto view = column(work);
        const QImage shot = view->cardGrid()->emptyCard()->grab().toImage();
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
        const QColor centre = shot.pixelColor(QPoint(shot.width(), shot.height()) / 2);
        const QColor plus = Color::textPrimary();
        QVERIFY2(qAbs(centre.red() - plus.red()) < 40 && qAbs(centre.green() - plus.green()) < 40 && qAbs(centre.blue() - plus.blue()) < 40,
                 qPrintable(centre.name()));
    }

    // Deleting a streaming task stops its answer through the coordinator first, then unlinks,
    // deletes and saves; an open detail row goes at once.
    void deleteTaskStopsStreamFirst()
    {
        CategoryData *work = makeCategory(QStringLiteral("Work"));
        TaskData *streaming = addTask(work, QStringLiteral("S"), StreamStatus::Streaming);
        TaskData *idle = addTask(work, QStringLiteral("I"));
        QList<QUuid> stopped;
        bool stillStored = false;
        TaskCardBehaviours::setStreamStopper([&](TaskData *task) {
            stopped.append(task->id());
            stillStored = task->category() != nullptr && !task->isDeleted();
        });
        auto view = column(work);
        view->detailMode()->handleTaskTap(streaming);
        f->clock.advance(300);
        const QUuid streamingId = streaming->id();
        view->deleteTask(streaming);
        QCOMPARE(stopped, QList<QUuid>{streamingId});
        QVERIFY(stillStored);
        QVERIFY(view->detailMode()->selectedTasks().isEmpty());
        QVERIFY(!view->detailArea()->detailCard(streamingId));
        view->deleteTask(idle);
        QCOMPARE(stopped.size(), 1); // an idle task has nothing to stop
        f->clock.runPending();
        QVERIFY(view->categoryTasks().isEmpty());
        QVERIFY(f->context->fetch<TaskData>().isEmpty());
        QVERIFY(work->tasks().isEmpty());
    }

    void webContentAddress()
    {
        TaskData *t = f->makeTask(QStringLiteral("T"));
        AppIconData *first = f->makeApp(QStringLiteral("First"), QStringLiteral("a"));
        AppIconData *second = f->makeApp(QStringLiteral("Second"), QStringLiteral("b"));
        second->setAppLink(QStringLiteral("https://second.example"));
        first->setAppLink(QString());
        t->setApps({first, second});
        QCOMPARE(TaskWebContentView::pageURLString(t), TaskWebContentView::defaultPageURLString());
        TaskWebContentView view(t);
        QSignalSpy identity(&view, &TaskWebContentView::identityChanged);
        first->setAppLink(QStringLiteral("https://first.example"));
        QCOMPARE(view.pageURL(), QStringLiteral("https://first.example"));
        QCOMPARE(identity.size(), 1);
        QCOMPARE(view.identity(), QStringLiteral("webview-https://first.example"));
    }
};

TAVO_TEST_MAIN(CategoryViewTest)
#include "tst_categoryview.moc"
